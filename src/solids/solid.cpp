#include "solids/solid.h"

#include "support/random_source.h"

#include <cmath>
#include <numbers>

namespace {

// Spin rates run from 6π to 40π degrees per second, both bounds as floats.
constexpr float minSpinRate = static_cast<float>(6.0 * std::numbers::pi);
constexpr float maxSpinRate = static_cast<float>(40.0 * std::numbers::pi);

// The cone's centring uses this literal exponent, not one third; the offset it gives
// is what the picture has always shown.
constexpr double coneOffsetExponent = 0.3333;

struct GoldenConstants {
    float inverse;
    float golden;
    float dodecahedronRadius;
};

GoldenConstants computeGoldenConstants()
{
    const double root5 = std::sqrt(5.0);
    const double inverse = std::sqrt(2.0 / (3.0 + root5));
    const double golden = 1.0 + std::sqrt(2.0 * inverse + 6.0 / (3.0 + root5) - 2.0);
    GoldenConstants constants{static_cast<float>(inverse), static_cast<float>(golden), 0.0F};
    const double g = constants.golden;
    const double i = constants.inverse;
    constants.dodecahedronRadius = static_cast<float>(std::sqrt(g * g + i * i));
    return constants;
}

// Computed on the first call, as the first body is built, and fixed from then on.
const GoldenConstants& goldenConstants()
{
    static const GoldenConstants constants = computeGoldenConstants();
    return constants;
}

double largestScale(const Vector3& s)
{
    const float m = s.z < s.y ? s.y : s.z;
    return s.x > m ? s.x : m;
}

double largerCrossSectionScale(const Vector3& s)
{
    return s.y < s.x ? s.x : s.y;
}

} // namespace

Solid::Solid(SolidKind kind, float radius, int slices, int stacks, float edge, float innerRadius,
             float baseRadius, float topRadius, float height)
    : kind(kind), boundingRadius(radius), radius(radius), slices(slices), stacks(stacks), edge(edge),
      innerRadius(innerRadius), baseRadius(baseRadius), topRadius(topRadius), height(height)
{
    updateBoundingRadius();
    spinAxis = randomDirection();
    spinRate = static_cast<float>(RandomSource::instance()->realBetween(minSpinRate, maxSpinRate));
}

void Solid::updateBoundingRadius()
{
    const GoldenConstants& constants = goldenConstants();
    centerOffset = ZeroVector;
    switch (kind) {
    case Cube:
        boundingRadius = static_cast<float>(largestScale(scale) * (std::sqrt(0.75) * edge));
        break;
    case Octahedron:
    case Icosahedron:
    case Sphere:
        boundingRadius = static_cast<float>(largestScale(scale));
        break;
    case Dodecahedron:
        // Compounds on every call: the scale is never reset, by design.
        scaleBy(static_cast<float>(1.0 / constants.dodecahedronRadius));
        boundingRadius = 1.0F;
        break;
    case Cylinder: {
        const double s = largerCrossSectionScale(scale);
        const double r = s * topRadius < s * baseRadius ? s * baseRadius : s * topRadius;
        const double halfHeight2 = 0.25 * (static_cast<double>(height) * height) *
                                   (static_cast<double>(scale.z) * scale.z);
        boundingRadius = static_cast<float>(std::sqrt(r * r + halfHeight2));
        centerOffset.z = static_cast<float>(-0.5 * height);
        break;
    }
    case Cone: {
        const double s = largerCrossSectionScale(scale);
        const double r = s * baseRadius;
        boundingRadius = static_cast<float>(std::sqrt(r * r + 0.25 * (static_cast<double>(height) * height)));
        centerOffset.z = static_cast<float>(-(1.0 - std::pow(0.5, coneOffsetExponent)) * height);
        break;
    }
    case Torus:
        boundingRadius = static_cast<float>((static_cast<double>(innerRadius) + radius) * largestScale(scale));
        break;
    case Teapot:
        boundingRadius = static_cast<float>(radius * largestScale(scale));
        break;
    default:
        // A tetrahedron, and any unknown kind, keeps the radius it had.
        break;
    }
}

void Solid::scaleBy(Vector3 factors)
{
    scale.x = static_cast<float>(static_cast<double>(scale.x) * factors.x);
    scale.y = static_cast<float>(static_cast<double>(scale.y) * factors.y);
    scale.z = static_cast<float>(static_cast<double>(scale.z) * factors.z);
}

void Solid::scaleBy(float factor)
{
    scaleBy(Vector3{factor, factor, factor});
}

void Solid::randomize()
{
    RandomSource* source = RandomSource::instance();
    kind = source->integerBetween(Tetrahedron, Teapot);
    updateBoundingRadius();
    color = source->componentsBetween(0.5F);
    filled = source->chance(0.9F);
}

void Solid::spin(float dt)
{
    angle = static_cast<float>(static_cast<double>(dt) * spinRate + angle);
}

void Solid::translate(Vector3 displacement)
{
    position.x = static_cast<float>(static_cast<double>(position.x) + displacement.x);
    position.y = static_cast<float>(static_cast<double>(position.y) + displacement.y);
    position.z = static_cast<float>(static_cast<double>(position.z) + displacement.z);
}

double Solid::effectiveRadius() const
{
    // The bounding radius already carries the scale for most kinds; multiplying by the
    // scale's length once more is how fall speeds have always been sized.
    return scale.magnitude() * boundingRadius;
}

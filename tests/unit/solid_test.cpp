#include "solids/solid.h"

#include "support/random_source.h"

#include "exact.h"

#include <cmath>
#include <memory>

// Expected radii and offsets are the defining formulas evaluated with python3 in double
// precision and rounded once to single precision with struct.pack('f'); effective radii
// are sqrt((sx^2 + sy^2) + sz^2) * boundingRadius in double (float.hex).

namespace {

// The field's geometry: python3 f32(math.sqrt(4/3)) for the cube's edge.
constexpr float fieldEdge = 0x1.279a74p+0F;
constexpr float fieldInnerRadius = 0.3F;

constexpr double root3 = 0x1.bb67ae8584caap+0;      // sqrt(3.0)
constexpr float root3Point25 = 0x1.cd82b4p+0F;      // f32(sqrt(3.25))
constexpr float coneOffset = -0x1.3cd90ap-1F;       // f32(-(1 - 0.5**0.3333) * 3), about -0.619
constexpr float torusRadius = 0x1.4cccccp+0F;       // f32(f32(0.3) + 1.0), which is f32(1.3)
constexpr float inverseDodecahedron = 0x1.279a74p-1F; // f32(1 / d), d = f32(sqrt(3))

class SolidTest : public ::testing::Test {
protected:
    // Bodies draw their spin axis and rate from the shared source; start it afresh so
    // every test sees the same sequence.
    void SetUp() override { RandomSource::instance()->setSeed(1); }

    static std::unique_ptr<Solid> fieldBody(SolidKind kind = Sphere)
    {
        return std::make_unique<Solid>(kind, 1.0F, 32, 16, fieldEdge, fieldInnerRadius, 1.0F, 1.0F, 3.0F);
    }

    // The body as randomize leaves it once its kind is drawn: built as a sphere, then
    // given the new kind and recomputed.
    static std::unique_ptr<Solid> fieldBodyAs(std::int32_t kind, Vector3 scaleFactors = {1.0F, 1.0F, 1.0F})
    {
        std::unique_ptr<Solid> body = fieldBody();
        body->scaleBy(scaleFactors);
        body->kind = kind;
        body->updateBoundingRadius();
        return body;
    }
};

void expectSameVector(const char* what, Vector3 actual, Vector3 expected)
{
    SCOPED_TRACE(what);
    EXPECT_BITS(actual.x, expected.x);
    EXPECT_BITS(actual.y, expected.y);
    EXPECT_BITS(actual.z, expected.z);
}

// Every field of the body, bit for bit.
void expectSameBody(const Solid& actual, const Solid& expected)
{
    EXPECT_EQ(actual.kind, expected.kind);
    EXPECT_BITS(actual.boundingRadius, expected.boundingRadius);
    EXPECT_BITS(actual.radius, expected.radius);
    EXPECT_EQ(actual.slices, expected.slices);
    EXPECT_EQ(actual.stacks, expected.stacks);
    EXPECT_BITS(actual.edge, expected.edge);
    EXPECT_BITS(actual.innerRadius, expected.innerRadius);
    EXPECT_BITS(actual.baseRadius, expected.baseRadius);
    EXPECT_BITS(actual.topRadius, expected.topRadius);
    EXPECT_BITS(actual.height, expected.height);
    expectSameVector("color", actual.color, expected.color);
    EXPECT_EQ(actual.filled, expected.filled);
    EXPECT_BITS(actual.lineWidth, expected.lineWidth);
    expectSameVector("centerOffset", actual.centerOffset, expected.centerOffset);
    expectSameVector("scale", actual.scale, expected.scale);
    EXPECT_BITS(actual.angle, expected.angle);
    expectSameVector("spinAxis", actual.spinAxis, expected.spinAxis);
    expectSameVector("position", actual.position, expected.position);
    EXPECT_BITS(actual.spinRate, expected.spinRate);
}

struct RadiusCase {
    std::int32_t kind;
    Vector3 scale;
    float boundingRadius;
    float offsetZ;
    double effectiveRadius;
};

TEST_F(SolidTest, BoundingRadiusOffsetAndEffectiveRadiusOfEveryKind)
{
    const RadiusCase cases[] = {
        // Unit scale, the field's geometry.
        {Tetrahedron, {1, 1, 1}, 1.0F, 0.0F, root3}, // kept from the sphere it was built as
        {Cube, {1, 1, 1}, 1.0F, 0.0F, root3},        // sqrt(0.75) * edge rounds to exactly 1
        {Octahedron, {1, 1, 1}, 1.0F, 0.0F, root3},
        {Icosahedron, {1, 1, 1}, 1.0F, 0.0F, root3},
        {Sphere, {1, 1, 1}, 1.0F, 0.0F, root3},
        {Cylinder, {1, 1, 1}, root3Point25, -1.5F, 0x1.8fae0bd8fb522p+1},
        {Cone, {1, 1, 1}, root3Point25, coneOffset, 0x1.8fae0bd8fb522p+1},
        {Torus, {1, 1, 1}, torusRadius, 0.0F, 0x1.203697256cd78p+1},
        {Teapot, {1, 1, 1}, 1.0F, 0.0F, root3},
        // Scaled: the largest scale enters, and the effective radius counts it again.
        {Cone, {1, 1, 2}, root3Point25, coneOffset, 0x1.1a9dc8cbf41bdp+2},   // z does not enter
        {Cylinder, {1, 1, 2}, 0x1.94c584p+1F, -1.5F, 0x1.efbdeb79d15b8p+2}, // f32(sqrt(10))
        {Cone, {2, 1, 5}, 2.5F, coneOffset, 0x1.b62d946c44ef3p+3},          // sqrt(2^2 + 2.25)
        {Teapot, {1, 2, 1}, 2.0F, 0.0F, 0x1.3988e1409212ep+2},
        {Octahedron, {1, 3, 2}, 3.0F, 0.0F, 0x1.6732f8d0e2f77p+3},
        {Octahedron, {3, 1, 2}, 3.0F, 0.0F, 0x1.6732f8d0e2f77p+3},
        {Icosahedron, {1, 2, 3}, 3.0F, 0.0F, 0x1.6732f8d0e2f77p+3},
        {Cube, {2, 1, 1}, 2.0F, 0.0F, 0x1.3988e1409212ep+2},
        {Torus, {1, 1, 3}, 0x1.f33334p+1F, 0.0F, 0x1.9dea2f480e0a7p+3}, // f32((f32(0.3) + 1) * 3)
        // Negative scales flow through the strict comparisons: the largest of -3, -1, -2
        // is -1, not a magnitude.
        {Teapot, {-3, -1, -2}, -1.0F, 0.0F, -0x1.deeea11683f49p+1},
    };
    for (const RadiusCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " scale " << c.scale.x << ',' << c.scale.y
                                          << ',' << c.scale.z);
        const std::unique_ptr<Solid> body = fieldBodyAs(c.kind, c.scale);
        EXPECT_BITS(body->boundingRadius, c.boundingRadius);
        EXPECT_BITS(body->centerOffset.x, 0.0F);
        EXPECT_BITS(body->centerOffset.y, 0.0F);
        EXPECT_BITS(body->centerOffset.z, c.offsetZ);
        EXPECT_BITS(body->effectiveRadius(), c.effectiveRadius);
    }
}

TEST_F(SolidTest, ConstructedSphereHasUnitRadiusWhateverItsRadius)
{
    const std::unique_ptr<Solid> body = fieldBody();
    EXPECT_EQ(body->kind, Sphere);
    EXPECT_BITS(body->boundingRadius, 1.0F);
    EXPECT_BITS(body->effectiveRadius(), root3);

    const Solid large(Sphere, 2.0F, 32, 16, fieldEdge, fieldInnerRadius, 1.0F, 1.0F, 3.0F);
    EXPECT_BITS(large.boundingRadius, 1.0F);
    EXPECT_BITS(large.radius, 2.0F);
}

TEST_F(SolidTest, ConstructorStoresGeometryAndDefaults)
{
    const Solid body(Torus, 1.5F, 24, 12, 0.75F, 0.25F, 2.0F, 3.0F, 4.0F);
    EXPECT_EQ(body.kind, Torus);
    EXPECT_BITS(body.radius, 1.5F);
    EXPECT_EQ(body.slices, 24);
    EXPECT_EQ(body.stacks, 12);
    EXPECT_BITS(body.edge, 0.75F);
    EXPECT_BITS(body.innerRadius, 0.25F);
    EXPECT_BITS(body.baseRadius, 2.0F);
    EXPECT_BITS(body.topRadius, 3.0F);
    EXPECT_BITS(body.height, 4.0F);
    EXPECT_BITS(body.boundingRadius, 1.75F); // (0.25 + 1.5) * 1
    EXPECT_BITS(body.color.x, 1.0F);
    EXPECT_BITS(body.color.y, 0.0F);
    EXPECT_BITS(body.color.z, 0.0F);
    EXPECT_TRUE(body.filled);
    EXPECT_BITS(body.lineWidth, 2.0F);
    EXPECT_BITS(body.scale.x, 1.0F);
    EXPECT_BITS(body.scale.y, 1.0F);
    EXPECT_BITS(body.scale.z, 1.0F);
    EXPECT_BITS(body.angle, 0.0F);
    EXPECT_BITS(body.position.x, 0.0F);
    EXPECT_BITS(body.position.y, 0.0F);
    EXPECT_BITS(body.position.z, 0.0F);
}

TEST_F(SolidTest, TetrahedronKeepsTheRadiusItHad)
{
    const Solid built(Tetrahedron, 2.5F, 32, 16, fieldEdge, fieldInnerRadius, 1.0F, 1.0F, 3.0F);
    EXPECT_BITS(built.boundingRadius, 2.5F);

    // After a cylinder: its radius stays, its offset does not.
    const std::unique_ptr<Solid> body = fieldBodyAs(Cylinder);
    body->kind = Tetrahedron;
    body->updateBoundingRadius();
    EXPECT_BITS(body->boundingRadius, root3Point25);
    EXPECT_BITS(body->centerOffset.z, 0.0F);
}

TEST_F(SolidTest, KindOutsideTheTableOnlyResetsTheOffset)
{
    for (const std::int32_t kind : {10, -1, 1'000'000}) {
        SCOPED_TRACE(kind);
        const std::unique_ptr<Solid> body = fieldBodyAs(Cylinder);
        body->kind = kind;
        body->updateBoundingRadius();
        EXPECT_BITS(body->boundingRadius, root3Point25);
        EXPECT_BITS(body->centerOffset.z, 0.0F);
        EXPECT_BITS(body->scale.x, 1.0F);
    }
}

TEST_F(SolidTest, DodecahedronCompoundsItsScaleOnEveryUpdate)
{
    const std::unique_ptr<Solid> body = fieldBodyAs(Dodecahedron);
    EXPECT_BITS(body->boundingRadius, 1.0F);
    EXPECT_BITS(body->scale.x, inverseDodecahedron);
    EXPECT_BITS(body->scale.y, inverseDodecahedron);
    EXPECT_BITS(body->scale.z, inverseDodecahedron);
    EXPECT_BITS(body->effectiveRadius(), 0x1.ffffff65d36bfp-1); // 1 to within rounding

    body->updateBoundingRadius();
    // python3: f32(f32(1/d) * f32(1/d)), about 1/3.
    EXPECT_BITS(body->boundingRadius, 1.0F);
    EXPECT_BITS(body->scale.x, 0x1.555554p-2F);
    EXPECT_BITS(body->scale.y, 0x1.555554p-2F);
    EXPECT_BITS(body->scale.z, 0x1.555554p-2F);
    EXPECT_BITS(body->effectiveRadius(), 0x1.279a733168bd7p-1);
}

struct CylinderCase {
    float baseRadius;
    float topRadius;
    Vector3 scale;
    float boundingRadius;
};

TEST_F(SolidTest, CylinderTakesTheWiderEndAfterScaling)
{
    // r is s * base when s * top < s * base, else s * top; python3
    // f32(sqrt(r^2 + 0.25 * 9 * sz^2)).
    const CylinderCase cases[] = {
        {1.0F, 2.0F, {1, 1, 1}, 2.5F},
        {2.0F, 1.0F, {1, 1, 1}, 2.5F},
        // A negative cross-section scale turns the comparison round: r = -1, not -2.
        {1.0F, 2.0F, {-1, -1, 1}, root3Point25},
    };
    for (const CylinderCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.baseRadius << ' ' << c.topRadius << ' ' << c.scale.x);
        Solid body(Cylinder, 1.0F, 32, 16, fieldEdge, fieldInnerRadius, c.baseRadius, c.topRadius, 3.0F);
        body.scaleBy(c.scale);
        body.updateBoundingRadius();
        EXPECT_BITS(body.boundingRadius, c.boundingRadius);
        EXPECT_BITS(body.centerOffset.z, -1.5F);
    }
}

TEST_F(SolidTest, ScaleByMultipliesComponentwise)
{
    const std::unique_ptr<Solid> body = fieldBody();
    body->scaleBy(Vector3{2.0F, 0.5F, -3.0F});
    body->scaleBy(0.1F);
    // python3: f32(2 * f32(0.1)), f32(0.5 * f32(0.1)), f32(-3 * f32(0.1)).
    EXPECT_BITS(body->scale.x, 0x1.99999ap-3F);
    EXPECT_BITS(body->scale.y, 0x1.99999ap-5F);
    EXPECT_BITS(body->scale.z, -0x1.333334p-2F);
    // Scaling alone does not recompute the radius.
    EXPECT_BITS(body->boundingRadius, 1.0F);
}

TEST_F(SolidTest, SpinAddsRateTimesStepWithoutWrapping)
{
    const std::unique_ptr<Solid> body = fieldBody();
    body->spinRate = 20.0F;
    body->spin(0.5F);
    EXPECT_BITS(body->angle, 10.0F);
    body->angle = 350.0F;
    body->spin(1.0F);
    EXPECT_BITS(body->angle, 370.0F);
    body->spin(0.0F);
    EXPECT_BITS(body->angle, 370.0F);

    // One rounding of dt * rate + angle in double; float arithmetic would give ...d4p+5.
    body->spinRate = 0x1.cca938p+6F;
    body->angle = 0x1.217cdcp+5F;
    body->spin(0x1.650424p-5F);
    EXPECT_BITS(body->angle, 0x1.49a3d2p+5F);
}

TEST_F(SolidTest, TranslateAddsComponentwise)
{
    const std::unique_ptr<Solid> body = fieldBody();
    body->position = Vector3{1.0F, -2.0F, 3.0F};
    body->translate(Vector3{0.5F, -0.25F, 1e-8F});
    EXPECT_BITS(body->position.x, 1.5F);
    EXPECT_BITS(body->position.y, -2.25F);
    EXPECT_BITS(body->position.z, 3.0F); // the 1e-8 is below half an ulp of 3
    body->translate(Vector3{0.0F, 0.0F, -53.5F});
    EXPECT_BITS(body->position.z, -50.5F);
}

TEST_F(SolidTest, ConstructorDrawsSpinAxisThenRate)
{
    // Outputs 1-15 give the axis (the fifth ball point), output 16 the rate; the values
    // are those of the random source's python3 model.
    const std::unique_ptr<Solid> body = fieldBody();
    EXPECT_BITS(body->spinAxis.x, 0x1.b7d2f6p-7F);
    EXPECT_BITS(body->spinAxis.y, 0x1.99bf26p-1F);
    EXPECT_BITS(body->spinAxis.z, -0x1.32ed6ap-1F);
    EXPECT_BITS(body->spinRate, 0x1.448a3ap+6F);
    EXPECT_EQ(RandomSource::instance()->current, 1423890337U); // after 16 outputs
}

struct RandomizeCase {
    std::uint32_t stateBefore; // the shared source's state when randomize starts
    std::int32_t kind;
    float boundingRadius;
    float offsetZ;
    Vector3 color;
    bool filled;
    std::uint32_t stateAfter;
};

TEST_F(SolidTest, RandomizeDrawsKindThenColourThenFill)
{
    const RandomizeCase cases[] = {
        // The first field body, straight after its constructor's 16 outputs: output 17
        // gives kind 2, outputs 18-20 the colour's z, y, x, output 21 (u = 0.438) the fill.
        {1423890337U, Octahedron, 1.0F, 0.0F, {0x1.428ba6p-1F, 0x1.6443e6p-1F, 0x1.074d4ep-1F}, true, 3707996875U},
        // From the state after 2 outputs: output 3 gives a cylinder, 4-6 the colour, 7 (0.855) fill.
        {3884216597U, Cylinder, root3Point25, -1.5F, {0x1.16496ep-1F, 0x1.6952e0p-1F, 0x1.2cd672p-1F}, true,
         3250303071U},
        // From the state after 6 outputs: a teapot, output 11 (0.994) gives a wireframe.
        {1844513277U, Teapot, 1.0F, 0.0F, {0x1.12db96p-1F, 0x1.0bb3aep-1F, 0x1.a6e982p-1F}, false, 3104592263U},
    };
    for (const RandomizeCase& c : cases) {
        SCOPED_TRACE(c.stateBefore);
        RandomSource::instance()->setSeed(1);
        const std::unique_ptr<Solid> body = fieldBody();
        // Place, angle and line width away from the constructor's, so that a reset shows.
        body->position = Vector3{4.0F, 5.0F, 6.0F};
        body->angle = 30.0F;
        body->lineWidth = 2.5F;
        RandomSource::instance()->current = c.stateBefore;
        Solid expected = *body;
        body->randomize();
        EXPECT_EQ(RandomSource::instance()->current, c.stateAfter);
        expected.kind = c.kind;
        expected.boundingRadius = c.boundingRadius;
        expected.centerOffset = Vector3{0.0F, 0.0F, c.offsetZ};
        expected.color = c.color;
        expected.filled = c.filled;
        // Nothing else changes: geometry, scale, spin, place and line width as they were.
        expectSameBody(*body, expected);
    }
}

} // namespace

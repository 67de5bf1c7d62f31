#include "solids/solid.h"

#include "support/random_source.h"

#include "exact.h"

// Sums of a product where a fused multiply-add (one rounding instead of two) gives
// another result: these cases fail on a build that lets the compiler contract them,
// such as -ffp-contract=fast on aarch64, or on x86-64 with FMA (-march=haswell).
// Expected values: python3 doubles for every operation of the definition, numpy.float32
// for the one rounding to single precision; the fused result, quoted beside, is the
// exact sum (fractions.Fraction) rounded once. The inputs were searched for: the sum
// lands within a rounding of a square whose root lies halfway between two floats.
//
// The program's other contractible sums cannot show it: the squares in magnitude() and
// in the random source's ball test, and the spin step dt * rate, are products of two
// floats, exact in double; the timer's high * 2^32 and signedReal's 2u are exact too.
// Fused or not, each of those sums is rounded once.

namespace {

// The field's geometry, which these bodies do not depend on.
constexpr float edge = 0x1.279a74p+0F;
constexpr float innerRadius = 0.3F;

struct FusedRadiusCase {
    const char* what;
    SolidKind kind;
    float crossSectionScale;
    float heightScale;
    float baseRadius;
    float height;
    float boundingRadius;
};

TEST(FusedArithmetic, BoundingRadiusRoundsTheSquaresBeforeTheirSum)
{
    RandomSource::instance()->setSeed(1);
    const FusedRadiusCase cases[] = {
        // sqrt(r*r + 0.25*(h*h)), r = s * base; fused into r*r: 0x1.920b72p+0.
        {"cone", Cone, 0x1.3b6186p+0F, 1.0F, 0x1.4658b0p+0F, 0x1.81a838p-14F, 0x1.920b74p+0F},
        // sqrt(r*r + 0.25*(h*h) * (sz*sz)): each product can be the one folded into the
        // sum. The second one dominates here; fused into it: 0x1.9ee034p+0.
        {"cylinder, height term folded", Cylinder, 0x1.f57d18p+0F, 0x1.75efd2p+0F, 0x1.4c8616p-17F,
         0x1.1c06f4p+1F, 0x1.9ee036p+0F},
        // r*r dominates; fused into it: 0x1.9b1c5ep+0.
        {"cylinder, radius term folded", Cylinder, 0x1.fd914cp+0F, 0x1.93cde6p+0F, 0x1.9d12c2p-1F,
         0x1.b6a1e6p-15F, 0x1.9b1c60p+0F},
    };
    for (const FusedRadiusCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The top is the narrower end, so r is s * base.
        Solid body(c.kind, 1.0F, 32, 16, edge, innerRadius, c.baseRadius, c.baseRadius * 0.5F, c.height);
        body.scaleBy(Vector3{c.crossSectionScale, c.crossSectionScale, c.heightScale});
        body.updateBoundingRadius();
        EXPECT_BITS(body.boundingRadius, c.boundingRadius);
    }
}

TEST(FusedArithmetic, RealBetweenRoundsTheSpreadBeforeAddingTheLowBound)
{
    // u = 0xdc1d9e0c * 2^-32, the first output of this seed (python3 model of the
    // generator); u * (0.7f + 1) + -1, fused: 0x1.d8c9653b1b819p-2.
    RandomSource source(2545373330U);
    EXPECT_BITS(source.realBetween(-1.0F, 0.7F), 0x1.d8c9653b1b818p-2);
}

} // namespace

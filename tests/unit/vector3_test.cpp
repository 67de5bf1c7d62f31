#include "support/vector3.h"

#include "exact.h"

namespace {

void expectVector(const Vector3& actual, float x, float y, float z)
{
    EXPECT_BITS(actual.x, x);
    EXPECT_BITS(actual.y, y);
    EXPECT_BITS(actual.z, z);
}

TEST(Vector3, ConstantsAndTheirLengths)
{
    expectVector(ZeroVector, 0.0F, 0.0F, 0.0F);
    expectVector(UnitX, 1.0F, 0.0F, 0.0F);
    expectVector(UnitY, 0.0F, 1.0F, 0.0F);
    expectVector(UnitZ, 0.0F, 0.0F, 1.0F);
    EXPECT_BITS(ZeroVector.magnitude(), 0.0);
    EXPECT_BITS(UnitX.magnitude(), 1.0);
    EXPECT_BITS(UnitY.magnitude(), 1.0);
    EXPECT_BITS(UnitZ.magnitude(), 1.0);
}

TEST(Vector3, MagnitudeStaysDouble)
{
    // python3: float.hex(math.sqrt(3.0)); narrowed to float it would be 0x1.bb67aep+0.
    EXPECT_BITS((Vector3{1.0F, 1.0F, 1.0F}.magnitude()), 0x1.bb67ae8584caap+0);
}

TEST(Vector3, MagnitudeSumsXYFirstThenZ)
{
    // A vector found by a python3 search whose length depends on the order of the sum:
    // sqrt((xx + yy) + zz) with x, y, z the floats 7, 0.945f, 0.307f gives ...d6; every
    // other grouping gives ...d7.
    const Vector3 v{7.0F, 0.945F, 0.307F};
    EXPECT_BITS(v.magnitude(), 0x1.c47da1763d0d6p+2);
}

TEST(Vector3, EyeToBoxCorner)
{
    const Vector3 corner{20.0F, 15.0F, 50.0F};
    const Vector3 eye{0.0F, -0.75F, -55.0F};
    const Vector3 toCorner = difference(corner, eye);
    expectVector(toCorner, 20.0F, 15.75F, 105.0F);
    // python3: float.hex(math.sqrt((20.0**2 + 15.75**2) + 105.0**2)), about 108.042.
    EXPECT_BITS(toCorner.magnitude(), 0x1.b02af4620b6b0p+6);
}

TEST(Vector3, DifferenceRoundsEachComponentToFloat)
{
    // python3 struct: f32(1.0 - f32(1e-10)) is 1.0; f32(-3.5 - f32(0.1)).
    expectVector(difference(Vector3{1.0F, -3.5F, 0.0F}, Vector3{1e-10F, 0.1F, 0.0F}), 1.0F, -0x1.ccccccp+1F,
                 0.0F);
}

TEST(Vector3, DifferenceWithItselfIsZero)
{
    for (const Vector3& a : {Vector3{1.5F, -2.25F, 1e30F}, Vector3{-0.1F, 3e-38F, -7.0F}, UnitZ}) {
        expectVector(difference(a, a), 0.0F, 0.0F, 0.0F);
    }
}

TEST(Vector3, ScaledMultipliesEachComponent)
{
    const Vector3 down = scaled(-2.5F, UnitZ);
    EXPECT_EQ(down.x, 0.0F);
    EXPECT_EQ(down.y, 0.0F);
    EXPECT_BITS(down.z, -2.5F);
    // python3 struct: f32(f32(0.1) * 3.0) and f32(f32(0.1) * -7.0).
    expectVector(scaled(0.1F, Vector3{3.0F, -7.0F, 1.0F}), 0x1.333334p-2F, -0x1.666666p-1F, 0x1.99999ap-4F);
}

} // namespace

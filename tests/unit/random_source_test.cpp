#include "support/random_source.h"

#include "exact.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

// Expected values come from a python3 model of the generator written from its
// definition (x' = x*214013 + 2531011 mod 2^32, two steps per output, upper halves
// joined), with struct.pack('f') for every single-precision rounding. Seeds other than
// 1 were found by searching all 2^32 states (the generator has full period, so every
// state is reachable) for outputs that hit a rule's boundary.

namespace {

constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();

// States after n outputs of a source seeded with 1, from the python3 model.
constexpr std::uint32_t seed1After1 = 3357800067U;
constexpr std::uint32_t seed1After15 = 1303876527U;
constexpr std::uint32_t seed1After16 = 1423890337U;
constexpr std::uint32_t seed1After17 = 756189987U;
constexpr std::uint32_t seed1After20 = 2795942921U;
constexpr std::uint32_t seed1After21 = 3707996875U;

// Seeds whose first output is the named value (python3 search over the inverse step).
constexpr std::uint32_t firstOutputZero = 3385131726U;       // 0x00000000
constexpr std::uint32_t firstOutputQuarter = 3238213633U;    // 0x40000000
constexpr std::uint32_t firstOutputMax = 277791231U;         // 0xFFFFFFFF
constexpr std::uint32_t firstOutputFFFFFF80 = 3326230028U;   // u = 1 - 2^-25
constexpr std::uint32_t firstOutputFFFFFF7F = 3322136009U;   // u = 1 - 129 * 2^-32
constexpr std::uint32_t firstOutputPointNine = 582271867U;   // 0xE6666600: u == 0.9f
constexpr std::uint32_t firstOutputBelowNine = 4281378753U;  // 0xE66665FF: u < 0.9f, float(u) == 0.9f

// The field's spin-rate bounds: python3 f32(6*pi) and f32(40*pi).
constexpr float sixPi = 0x1.2d97c8p+4F;
constexpr float fortyPi = 0x1.f6a7a2p+6F;

std::uint32_t stateAfter(RandomSource source, int outputs)
{
    for (int i = 0; i < outputs; ++i) {
        source.nextRaw();
    }
    return source.current;
}

void expectFloats(float x, float y, float z, float ex, float ey, float ez)
{
    EXPECT_BITS(x, ex);
    EXPECT_BITS(y, ey);
    EXPECT_BITS(z, ez);
}

TEST(RandomSource, FreshSourceOutputs)
{
    constexpr std::array<std::uint32_t, 22> expected{
        0x0029c823, 0x18bee784, 0xcae13d6c, 0x2cd672ae, 0x6952df90, 0x16496df1, 0xdaf1c1bb, 0xa6e981eb,
        0x0bb3aea6, 0x12db953c, 0xfe87b90c, 0x0f3e0099, 0x8124305e, 0xc40d491c, 0x4d064db7, 0x954754de,
        0xb9b32d12, 0x074d4dc8, 0x6443e6bb, 0x428ba6a6, 0x701fdd03, 0xfa5af67d,
    };
    RandomSource source(1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(source.nextRaw(), expected[i]) << "output " << i + 1;
    }
}

TEST(RandomSource, EachOutputStepsTheStateTwice)
{
    RandomSource source(1);
    source.nextRaw();
    EXPECT_EQ(source.current, seed1After1);
    source.nextRaw();
    EXPECT_EQ(source.current, 3884216597U);
    EXPECT_EQ(source.initialSeed, 1U);
}

TEST(RandomSource, SetSeedRestartsTheSequence)
{
    RandomSource source(77);
    EXPECT_EQ(source.initialSeed, 77U);
    EXPECT_EQ(source.current, 77U);
    source.nextRaw();
    source.setSeed(1);
    EXPECT_EQ(source.initialSeed, 1U);
    EXPECT_EQ(source.current, 1U);
    EXPECT_EQ(source.nextRaw(), 0x0029c823U);
}

TEST(RandomSource, InstanceIsSharedAndSeededWithOne)
{
    RandomSource* shared = RandomSource::instance();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(RandomSource::instance(), shared);
    EXPECT_EQ(shared->initialSeed, 1U);
}

struct RealCase {
    std::uint32_t seed;
    double unit;
    double signedValue;
};

TEST(RandomSource, UnitAndSignedRealsAreExact)
{
    // u = output * 2^-32 and 2u - 1, exact in double (python3 float.hex).
    constexpr std::array<RealCase, 4> cases{{
        {1, 0x1.4e4118p-11, -0x1.ff58df74p-1},
        {firstOutputZero, 0.0, -1.0},
        {firstOutputQuarter, 0.25, -0.5},
        {firstOutputMax, 0x1.fffffffep-1, 0x1.fffffffcp-1},
    }};
    for (const RealCase& c : cases) {
        SCOPED_TRACE(c.seed);
        RandomSource forUnit(c.seed);
        EXPECT_BITS(forUnit.unitReal(), c.unit);
        RandomSource forSigned(c.seed);
        EXPECT_BITS(forSigned.signedReal(), c.signedValue);
        EXPECT_EQ(forUnit.current, forSigned.current);
        EXPECT_EQ(forUnit.current, stateAfter(RandomSource(c.seed), 1));
    }
}

struct BetweenCase {
    float lo;
    float hi;
    double expected;
};

TEST(RandomSource, RealBetweenComputesInDoubleFromTheLowBound)
{
    // Fresh source, u = 0x29c823 * 2^-32; python3: u * (hi - lo) + lo in double.
    constexpr std::array<BetweenCase, 6> cases{{
        {0.0F, 1.0F, 0x1.4e4118p-11},
        {5.0F, 1.0F, 0x1.3fd637ddp+2}, // reversed bounds: the value lies in (1, 5]
        {-50.0F, 50.0F, -0x1.8f7d6e92ap+5},
        {0.1F, 0.7F, 0x1.9b2ab4e9032f8p-4},
        // Found by a python3 search: lo * (1 - u) + hi * u would end in ...e6, and a
        // difference hi - lo rounded to float in ...6e9eb.
        {-0x1.501dfap+4F, 0x1.e1743cp+5F, -0x1.4f49f6691b0e7p+4},
        {3.7F, 3.7F, 0x1.d9999ap+1}, // equal bounds: lo itself, one output still used
    }};
    for (const BetweenCase& c : cases) {
        SCOPED_TRACE(c.lo);
        RandomSource source(1);
        EXPECT_BITS(source.realBetween(c.lo, c.hi), c.expected);
        EXPECT_EQ(source.current, seed1After1);
    }
}

struct TopCase {
    std::uint32_t seed;
    double unrounded;
    float stored;
};

TEST(RandomSource, RealBetweenStoredAsFloatReachesTheHighBound)
{
    // From output 2^32 - 128 on, u >= 1 - 2^-25 rounds to 1.0f (the tie goes to even);
    // one output less still rounds down to the float below 1.
    constexpr std::array<TopCase, 3> cases{{
        {firstOutputFFFFFF7F, 0x1.fffffefep-1, 0x1.fffffep-1F},
        {firstOutputFFFFFF80, 0x1.ffffffp-1, 1.0F},
        {firstOutputMax, 0x1.fffffffep-1, 1.0F},
    }};
    for (const TopCase& c : cases) {
        SCOPED_TRACE(c.seed);
        RandomSource source(c.seed);
        const double value = source.realBetween(0.0F, 1.0F);
        EXPECT_BITS(value, c.unrounded);
        EXPECT_BITS(static_cast<float>(value), c.stored);
    }
}

struct IntegerCase {
    std::int32_t a;
    std::int32_t b;
    std::int32_t fromFirstOutput; // fresh source, output 0x0029c823
    std::int32_t fromMaxOutput;   // output 0xFFFFFFFF
};

TEST(RandomSource, IntegerBetweenTakesTheUnsignedRemainderFromTheLowerBound)
{
    // python3: lo + (output % (hi - lo + 1)), reduced to 32 bits.
    constexpr std::array<IntegerCase, 9> cases{{
        {0, 9, 1, 5},
        {9, 0, 1, 5},
        {-5, 5, -2, -2},
        {-3, -7, -6, -7},
        {int32Min, 0, -2144745437, -2},
        {-1, int32Max, 2738210, 2147483645},
        {int32Max - 1, int32Max, int32Max, int32Max},
        {int32Min, int32Min + 1, int32Min + 1, int32Min + 1},
        {int32Min + 1, int32Max, -2144745436, int32Min + 1},
    }};
    for (const IntegerCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << ", " << c.b);
        RandomSource fresh(1);
        EXPECT_EQ(fresh.integerBetween(c.a, c.b), c.fromFirstOutput);
        EXPECT_EQ(fresh.current, seed1After1);
        RandomSource atMax(firstOutputMax);
        EXPECT_EQ(atMax.integerBetween(c.a, c.b), c.fromMaxOutput);
    }
}

TEST(RandomSource, IntegerBetweenEqualBoundsDrawsNothing)
{
    RandomSource source(1);
    EXPECT_EQ(source.integerBetween(5, 5), 5);
    EXPECT_EQ(source.integerBetween(int32Min, int32Min), int32Min);
    EXPECT_EQ(source.current, 1U);
    EXPECT_EQ(source.nextRaw(), 0x0029c823U);
}

struct WholeRangeCase {
    std::uint32_t seed;
    std::int32_t value; // the lower bound plus the whole output, by hand
};

TEST(RandomSource, IntegerBetweenOverTheWholeRangeTakesTheWholeOutput)
{
    // The count of values does not fit in 32 bits. The remainder would be a division by
    // zero; every output is already in range, so it is added to the lower bound as it is.
    constexpr std::array<WholeRangeCase, 3> cases{{
        {1, int32Min + 0x0029c823},      // -2144745437
        {firstOutputZero, int32Min},     // output 0
        {firstOutputMax, int32Max},      // output 0xFFFFFFFF
    }};
    for (const WholeRangeCase& c : cases) {
        SCOPED_TRACE(c.seed);
        RandomSource source(c.seed);
        EXPECT_EQ(source.integerBetween(int32Min, int32Max), c.value);
        EXPECT_EQ(source.current, stateAfter(RandomSource(c.seed), 1));
        RandomSource reversed(c.seed);
        EXPECT_EQ(reversed.integerBetween(int32Max, int32Min), c.value);
        EXPECT_EQ(reversed.current, source.current);
    }
}

TEST(RandomSource, EvenChanceReadsTheLowestBit)
{
    // Lowest bits of outputs 1..6 are 1 0 0 0 0 1, although outputs 2, 4 and 5 are below
    // one half: the coin is not u < 0.5.
    RandomSource source(1);
    const std::array<bool, 6> expected{true, false, false, false, false, true};
    for (const bool e : expected) {
        EXPECT_EQ(source.chance(0.5F), e);
    }
    EXPECT_EQ(source.current, stateAfter(RandomSource(1), 6));
}

TEST(RandomSource, ChanceOfZeroOrLessIsFalseAndOfOneOrMoreIsTrue)
{
    for (const std::uint32_t seed : {1U, firstOutputZero, firstOutputMax}) {
        for (const float p : {0.0F, -1.0F, 1.0F, 2.0F}) {
            SCOPED_TRACE(::testing::Message() << seed << " p=" << p);
            RandomSource source(seed);
            RandomSource reference(seed);
            for (int i = 0; i < 200; ++i) {
                ASSERT_EQ(source.chance(p), p >= 1.0F);
                reference.nextRaw();
                ASSERT_EQ(source.current, reference.current);
            }
        }
    }
}

TEST(RandomSource, ChanceComparesTheExactDrawWithP)
{
    // A tie u == p is false.
    RandomSource tie(firstOutputPointNine);
    EXPECT_FALSE(tie.chance(0.9F));
    RandomSource quarter(firstOutputQuarter);
    EXPECT_FALSE(quarter.chance(0.25F));
    const float firstU = 0x1.4e4118p-11F; // output 0x0029c823 * 2^-32, exact as a float
    RandomSource atFirst(1);
    EXPECT_FALSE(atFirst.chance(firstU));
    RandomSource aboveFirst(1);
    EXPECT_TRUE(aboveFirst.chance(std::nextafter(firstU, 1.0F)));
    // u lies just below 0.9f but rounds to it as a float: only the exact double u < p holds.
    RandomSource justBelow(firstOutputBelowNine);
    EXPECT_TRUE(justBelow.chance(0.9F));
}

TEST(RandomSource, BallPointRejectsUntilInsideTheUnitBall)
{
    // Fresh source: attempts from outputs 1-3, 4-6, 7-9 and 10-12 lie outside the ball;
    // the fifth, from outputs 13-15, is returned as stored floats.
    RandomSource source(1);
    float x = 0.0F;
    float y = 0.0F;
    float z = 0.0F;
    source.ballPoint(x, y, z);
    expectFloats(x, y, z, 0x1.24305ep-7F, 0x1.103524p-1F, -0x1.97cd92p-2F);
    EXPECT_EQ(source.current, seed1After15);
}

struct BallCase {
    std::uint32_t seed;
    float x;
    float y;
    float z;
    std::uint32_t stateAfter;
};

TEST(RandomSource, BallPointTestsTheStoredFloatComponents)
{
    // The sum of squares is formed from the rounded components, and only a sum above 1
    // is rejected. Seeds from a search of all states:
    //  27539119: first attempt 1 - 1.08e-8 rounded (1 + 1.86e-8 unrounded): accepted.
    //  918417: first attempt 1 + 1.92e-8 rounded (1 - 3.2e-9 unrounded): rejected, the
    //   second is returned.
    //  2056285892: the closest first attempt inside the sphere, 1 - 4.4e-10: accepted.
    //  2762815211: the closest first attempt outside, 1 + 3.4e-10: rejected, and so is
    //   the second; the third is returned.
    constexpr std::array<BallCase, 4> cases{{
        {27539119U, -0x1.08cb06p-1F, 0x1.0f09acp-1F, -0x1.5855f8p-1F, 2177684917U},
        {918417U, 0x1.355f74p-1F, -0x1.91b436p-4F, -0x1.42d270p-2F, 2986972301U},
        {2056285892U, -0x1.1749e4p-1F, -0x1.a86e0cp-1F, -0x1.fa0966p-4F, 3033899394U},
        {2762815211U, -0x1.6c2bfep-1F, 0x1.a6605ep-3F, 0x1.bdf84ep-3F, 2229232013U},
    }};
    for (const BallCase& c : cases) {
        SCOPED_TRACE(c.seed);
        RandomSource source(c.seed);
        float x = 0.0F;
        float y = 0.0F;
        float z = 0.0F;
        source.ballPoint(x, y, z);
        expectFloats(x, y, z, c.x, c.y, c.z);
        EXPECT_EQ(source.current, c.stateAfter);
    }
}

TEST(RandomSource, UnitDirectionRedrawsBallPointsOfLengthUpToOneThousandth)
{
    // Seed 550434852: the first ball point (outputs 1-3) has length 0.000862, the
    // longest of all first points at or below the limit, so it is drawn again; the second
    // (outputs 4-6) is normalised.
    RandomSource shortFirst(550434852U);
    float x = 0.0F;
    float y = 0.0F;
    float z = 0.0F;
    shortFirst.ballPoint(x, y, z);
    expectFloats(x, y, z, 0x1.ec358p-12F, -0x1.7a798p-11F, -0x1.2a19p-15F);
    EXPECT_EQ(shortFirst.current, 3588740066U);

    RandomSource direction(550434852U);
    direction.unitDirection(x, y, z);
    expectFloats(x, y, z, 0x1.599e70p-3F, 0x1.5c99f6p-3F, -0x1.f11312p-1F);
    EXPECT_EQ(direction.current, 1534469104U);

    // Seed 2241224634: the shortest first ball point above the limit, length 0.001078,
    // is normalised at once.
    RandomSource longEnough(2241224634U);
    longEnough.unitDirection(x, y, z);
    expectFloats(x, y, z, -0x1.f34c72p-6F, -0x1.e9a0fcp-1F, -0x1.29c09ep-2F);
    EXPECT_EQ(longEnough.current, 3130367496U);

    // Seed 349388935: each component is divided by L; multiplying by 1/L instead would
    // round y up to ...0ep-1.
    RandomSource divided(349388935U);
    divided.unitDirection(x, y, z);
    expectFloats(x, y, z, 0x1.664d80p-2F, 0x1.4d220cp-1F, 0x1.591122p-1F);
    EXPECT_EQ(divided.current, 3898809805U);
}

TEST(RandomSource, ComponentsBetweenDrawsZThenYThenX)
{
    // python3: f32(output * 2^-32 * 0.5 + 0.5) for outputs 1, 2, 3 of a fresh source.
    RandomSource source(1);
    const Vector3 c = source.componentsBetween(0.5F);
    EXPECT_BITS(c.z, 0x1.0029c8p-1F);
    EXPECT_BITS(c.y, 0x1.18bee8p-1F);
    EXPECT_BITS(c.x, 0x1.cae13ep-1F);
    EXPECT_EQ(source.current, stateAfter(RandomSource(1), 3));
}

TEST(RandomSource, FirstFieldBodyDraws)
{
    RandomSource* shared = RandomSource::instance();
    shared->setSeed(1);

    // Spin axis: four rejected ball points, the fifth (outputs 13-15) normalised.
    const Vector3 axis = randomDirection();
    EXPECT_BITS(axis.x, 0x1.b7d2f6p-7F);
    EXPECT_BITS(axis.y, 0x1.99bf26p-1F);
    EXPECT_BITS(axis.z, -0x1.32ed6ap-1F);
    EXPECT_EQ(shared->current, seed1After15);

    // Spin rate from output 16, about 81.13 degrees per second.
    EXPECT_BITS(static_cast<float>(shared->realBetween(sixPi, fortyPi)), 0x1.448a3ap+6F);
    EXPECT_EQ(shared->current, seed1After16);

    // Kind from output 17: 3115527442 % 10 == 2, the octahedron.
    EXPECT_EQ(shared->integerBetween(0, 9), 2);
    EXPECT_EQ(shared->current, seed1After17);

    // Colour from outputs 18, 19, 20 into z, y, x.
    const Vector3 colour = shared->componentsBetween(0.5F);
    EXPECT_BITS(colour.z, 0x1.074d4ep-1F);
    EXPECT_BITS(colour.y, 0x1.6443e6p-1F);
    EXPECT_BITS(colour.x, 0x1.428ba6p-1F);
    EXPECT_EQ(shared->current, seed1After20);

    // Fill style from output 21: u = 0.438 < 0.9.
    EXPECT_TRUE(shared->chance(0.9F));
    EXPECT_EQ(shared->current, seed1After21);
}

} // namespace

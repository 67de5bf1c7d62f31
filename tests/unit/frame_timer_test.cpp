#include "support/frame_timer.h"

#include "exact.h"
#include "scripted_clock.h"

#include <cstdint>
#include <limits>

// The timer runs on a scripted clock: every reading is listed in advance, so each test
// knows exactly which readings a tick takes and nothing ever sleeps. Expected steps are
// exact doubles worked out with python3 (float.hex of the defining arithmetic).

namespace {

using fakes::ScriptedClock;

constexpr double oneSixtieth = 0x1.1111111111111p-6; // python3: float.hex(1/60)

constexpr std::int64_t megahertz = 1'000'000;
constexpr std::int64_t gigahertz = 1'000'000'000;

TEST(FrameTimer, ConstructionWithCounterTakesOneCounterReading)
{
    ScriptedClock clock = ScriptedClock::withCounter(gigahertz, {123'456'789});
    const FrameTimer timer(clock);
    EXPECT_BITS(timer.minFrameTime, 0.01);
    EXPECT_BITS(timer.maxFrameTime, 0.05);
    EXPECT_TRUE(timer.hasCounter);
    EXPECT_BITS(timer.countsPerSecond, 1e9);
    EXPECT_EQ(timer.previousCount, 123'456'789);
    EXPECT_EQ(timer.currentCount, 123'456'789);
    EXPECT_EQ(timer.previousClock, 0);
    EXPECT_EQ(timer.currentClock, 0);
    EXPECT_EQ(clock.counterReads, 1);
    EXPECT_EQ(clock.clockReads, 0);
}

TEST(FrameTimer, ConstructionWithoutCounterReadsTheMillisecondClock)
{
    ScriptedClock clock = ScriptedClock::withMilliseconds({4321});
    const FrameTimer timer(clock);
    EXPECT_BITS(timer.minFrameTime, 0.01);
    EXPECT_BITS(timer.maxFrameTime, 0.05);
    EXPECT_FALSE(timer.hasCounter);
    EXPECT_BITS(timer.countsPerSecond, 0.0);
    EXPECT_EQ(timer.previousClock, 4321);
    EXPECT_EQ(timer.currentClock, 4321);
    EXPECT_EQ(timer.previousCount, 0);
    EXPECT_EQ(timer.currentCount, 0);
    EXPECT_EQ(clock.counterReads, 0);
    EXPECT_EQ(clock.clockReads, 1);
}

struct MinimumCase {
    double requested;
    double stored;
};

TEST(FrameTimer, SetMinFrameTimeIgnoresZeroAndCapsAtTheMaximum)
{
    constexpr MinimumCase cases[] = {
        {0.0, 0.01},           // ignored: the constructor's minimum stays
        {0.2, 0.05},           // capped at maxFrameTime
        {0.05, 0.05},          // the maximum itself is allowed
        {0.045, 0.045},        // anything up to it is kept as it is
        {0x1.9999999999999p-5, 0x1.9999999999999p-5}, // one ulp below 0.05
        {0x1.999999999999bp-5, 0.05},                 // one ulp above: capped
        {1.0 / 60.0, oneSixtieth},
        {0.03, 0.03},
        {-0.5, -0.5},          // stored unchanged; the program never passes one
    };
    for (const MinimumCase& c : cases) {
        SCOPED_TRACE(c.requested);
        ScriptedClock clock = ScriptedClock::withCounter(gigahertz, {0});
        FrameTimer timer(clock);
        timer.setMinFrameTime(c.requested);
        EXPECT_BITS(timer.minFrameTime, c.stored);
        EXPECT_BITS(timer.maxFrameTime, 0.05);
    }
}

TEST(FrameTimer, SetMinFrameTimeZeroKeepsAnEarlierMinimum)
{
    ScriptedClock clock = ScriptedClock::withCounter(gigahertz, {0});
    FrameTimer timer(clock);
    timer.setMinFrameTime(1.0 / 60.0);
    timer.setMinFrameTime(0.0);
    EXPECT_BITS(timer.minFrameTime, oneSixtieth);
}

TEST(FrameTimer, CounterFirstTickWaitsFromTheConstructionReading)
{
    // 1 MHz counter, built at 5 s. 16666 counts are less than 1/60 s; 16667 are enough.
    ScriptedClock clock = ScriptedClock::withCounter(megahertz, {5'000'000, 5'005'000, 5'016'666, 5'016'667});
    FrameTimer timer(clock);
    timer.setMinFrameTime(1.0 / 60.0);
    EXPECT_BITS(timer.tick(), 0x1.111276fb09204p-6); // python3: float.hex(16667 / 1e6)
    EXPECT_EQ(clock.counterReads, 4);
    EXPECT_EQ(timer.previousCount, 5'016'667);
    EXPECT_EQ(timer.currentCount, 5'016'667);
    EXPECT_TRUE(clock.scriptUsedUp());
}

struct StepCase {
    std::int64_t countsLater;
    double step;
};

TEST(FrameTimer, CounterTickAfterMoreThanTheMinimumReadsOnce)
{
    constexpr StepCase cases[] = {
        {30'000, 0.03},          // measured as it is
        {60'000, 0.05},          // capped
        {5'000'000, 0.05},       // a pause of five seconds
        {3'600'000'000, 0.05},   // an hour
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.countsLater);
        ScriptedClock clock = ScriptedClock::withCounter(megahertz, {1'000, 1'000 + c.countsLater});
        FrameTimer timer(clock);
        timer.setMinFrameTime(1.0 / 60.0);
        EXPECT_BITS(timer.tick(), c.step);
        EXPECT_EQ(clock.counterReads, 2);
        EXPECT_EQ(timer.previousCount, 1'000 + c.countsLater);
    }
}

TEST(FrameTimer, ElapsedEqualToTheMinimumEndsTheWait)
{
    // python3: 10000 / 1e6 == 0.01 and 10 * 0.001 == 0.01, the constructor's minimum.
    ScriptedClock counter = ScriptedClock::withCounter(megahertz, {0, 10'000});
    FrameTimer counterTimer(counter);
    EXPECT_BITS(counterTimer.tick(), 0.01);
    EXPECT_EQ(counter.counterReads, 2);

    ScriptedClock milliseconds = ScriptedClock::withMilliseconds({0, 10});
    FrameTimer clockTimer(milliseconds);
    EXPECT_BITS(clockTimer.tick(), 0.01);
    EXPECT_EQ(milliseconds.clockReads, 2);
}

TEST(FrameTimer, CounterStepsRunFromTheEndOfTheLastTick)
{
    // Time spent between ticks counts towards the next minimum; after a long pause the
    // next step is capped, and the one after it is measured normally again.
    ScriptedClock clock = ScriptedClock::withCounter(megahertz, {0, 20'000});
    FrameTimer timer(clock);
    timer.setMinFrameTime(1.0 / 60.0);
    EXPECT_BITS(timer.tick(), 0.02);
    clock.addCounts({30'000, 36'667});
    EXPECT_BITS(timer.tick(), 0x1.111276fb09204p-6); // 16667 counts
    clock.addCounts({9'036'667});
    EXPECT_BITS(timer.tick(), 0.05);
    clock.addCounts({9'061'667});
    EXPECT_BITS(timer.tick(), 0.025);
    EXPECT_EQ(clock.counterReads, 6);
    EXPECT_EQ(clock.clockReads, 0);
    EXPECT_EQ(timer.previousClock, 0);
    EXPECT_TRUE(clock.scriptUsedUp());
}

struct StartCase {
    std::int64_t start;
    double step;
};

TEST(FrameTimer, CounterReadingsAcrossZeroAndThe32BitBoundary)
{
    // 20 ms at 1 GHz from readings whose high half is negative or whose low half has its
    // top bit set: each must count as the whole 64-bit value. python3:
    // float.hex((float(start + 20_000_000) - float(start)) / 1e9).
    constexpr std::int64_t twoTo32 = std::int64_t{1} << 32;
    constexpr StartCase cases[] = {
        {-10'000'000, 0x1.47ae147ae147bp-6},
        {twoTo32 - 5'000'000, 0x1.47ae147ae147bp-6},
        {-twoTo32 - 5'000'000, 0x1.47ae147ae147bp-6},
        // Beyond 2^53 the readings round to multiples of 1024 before they are subtracted.
        {(std::int64_t{1} << 62) + 7, 0x1.47ad019a22c54p-6},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.start);
        ScriptedClock clock = ScriptedClock::withCounter(gigahertz, {c.start, c.start + 20'000'000});
        FrameTimer timer(clock);
        EXPECT_BITS(timer.tick(), c.step);
    }
}

TEST(FrameTimer, TickWithoutAPositiveMinimumTakesNoReading)
{
    ScriptedClock counter = ScriptedClock::withCounter(megahertz, {0});
    FrameTimer counterTimer(counter);
    counterTimer.setMinFrameTime(-1.0);
    counterTimer.tick();
    EXPECT_EQ(counter.counterReads, 1);

    ScriptedClock milliseconds = ScriptedClock::withMilliseconds({0});
    FrameTimer clockTimer(milliseconds);
    clockTimer.setMinFrameTime(-1.0);
    clockTimer.tick();
    EXPECT_EQ(milliseconds.clockReads, 1);
}

TEST(FrameTimer, ClockPathSixteenMillisecondsAreNotEnough)
{
    ScriptedClock clock = ScriptedClock::withMilliseconds({1000, 1001, 1016, 1017});
    FrameTimer timer(clock);
    timer.setMinFrameTime(1.0 / 60.0);
    EXPECT_BITS(timer.tick(), 0x1.16872b020c49cp-6); // python3: float.hex(17 * 0.001)
    EXPECT_EQ(clock.clockReads, 4);
    EXPECT_EQ(timer.previousClock, 1017);
    EXPECT_EQ(timer.currentClock, 1017);
    EXPECT_EQ(timer.previousCount, 0);
    EXPECT_EQ(clock.counterReads, 0);
}

struct MillisecondCase {
    std::int32_t passed;
    double step;
};

TEST(FrameTimer, ClockPathStepIsTheMillisecondsTimesAThousandthCappedFrom50)
{
    // python3: float.hex(passed * 0.001). A product, not a quotient: 26 ms give
    // 0.026000000000000002, one bit above the double nearest 0.026 that passed / 1000.0
    // would give.
    constexpr MillisecondCase cases[] = {
        {17, 0x1.16872b020c49cp-6},
        {18, 0x1.26e978d4fdf3cp-6},
        {19, 0x1.374bc6a7ef9dbp-6},
        {20, 0x1.47ae147ae147bp-6},
        {21, 0x1.5810624dd2f1bp-6},
        {22, 0x1.6872b020c49bap-6},
        {23, 0x1.78d4fdf3b645ap-6},
        {24, 0x1.89374bc6a7efap-6},
        {25, 0x1.999999999999ap-6},
        {26, 0x1.a9fbe76c8b43ap-6},
        {27, 0x1.ba5e353f7ced9p-6},
        {28, 0x1.cac083126e979p-6},
        {29, 0x1.db22d0e560419p-6},
        {30, 0x1.eb851eb851eb8p-6},
        {31, 0x1.fbe76c8b43958p-6},
        {32, 0x1.0624dd2f1a9fcp-5},
        {33, 0x1.0e5604189374cp-5},
        {34, 0x1.16872b020c49cp-5},
        {35, 0x1.1eb851eb851ecp-5},
        {36, 0x1.26e978d4fdf3cp-5},
        {37, 0x1.2f1a9fbe76c8bp-5},
        {38, 0x1.374bc6a7ef9dbp-5},
        {39, 0x1.3f7ced916872bp-5},
        {40, 0x1.47ae147ae147bp-5},
        {41, 0x1.4fdf3b645a1cbp-5},
        {42, 0x1.5810624dd2f1bp-5},
        {43, 0x1.604189374bc6bp-5},
        {44, 0x1.6872b020c49bap-5},
        {45, 0x1.70a3d70a3d70ap-5},
        {46, 0x1.78d4fdf3b645ap-5},
        {47, 0x1.810624dd2f1aap-5},
        {48, 0x1.89374bc6a7efap-5},
        {49, 0x1.916872b020c4ap-5},
        {50, 0.05}, // the maximum itself
        {51, 0.05},
        {80, 0.05},
    };
    for (const MillisecondCase& c : cases) {
        SCOPED_TRACE(c.passed);
        ScriptedClock clock = ScriptedClock::withMilliseconds({2000, 2000 + c.passed});
        FrameTimer timer(clock);
        timer.setMinFrameTime(1.0 / 60.0);
        EXPECT_BITS(timer.tick(), c.step);
        EXPECT_EQ(clock.clockReads, 2);
    }
}

struct WrapCase {
    std::int32_t previous;
    std::int32_t current;
    double step;
};

TEST(FrameTimer, ClockPathDifferenceWrapsAsUnsigned32Bits)
{
    constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();
    constexpr WrapCase cases[] = {
        {int32Max - 5, int32Min + 20, 0x1.a9fbe76c8b43ap-6}, // 26 ms over the sign change
        {-10, 10, 0x1.47ae147ae147bp-6},                     // 20 ms over 2^32 -> 0
        {1000, 999, 0.05},                                   // one ms back: 2^32 - 1 ms, capped
        {0, 5000, 0.05},                                     // a long pause
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.previous);
        ScriptedClock clock = ScriptedClock::withMilliseconds({c.previous, c.current});
        FrameTimer timer(clock);
        timer.setMinFrameTime(1.0 / 60.0);
        EXPECT_BITS(timer.tick(), c.step);
        EXPECT_EQ(timer.previousClock, c.current);
    }
}

TEST(FrameTimer, ClockPathStepsRunFromTheEndOfTheLastTick)
{
    ScriptedClock clock = ScriptedClock::withMilliseconds({0, 30});
    FrameTimer timer(clock);
    timer.setMinFrameTime(1.0 / 60.0);
    EXPECT_BITS(timer.tick(), 0x1.eb851eb851eb8p-6); // python3: float.hex(30 * 0.001)
    clock.addMilliseconds({40, 46, 47});
    EXPECT_BITS(timer.tick(), 0x1.16872b020c49cp-6); // 17 ms after 30
    EXPECT_TRUE(clock.scriptUsedUp());
}

struct CountCase {
    std::int64_t value;
    double expected;
};

TEST(FrameTimer, CountToDoubleIsTheSigned64BitValue)
{
    // python3: float.hex(float(v)), a single rounding of the exact integer.
    constexpr CountCase cases[] = {
        {0, 0.0},
        {-1, -1.0},
        {-5, -5.0},
        {-(std::int64_t{1} << 32), -0x1p+32},
        {(std::int64_t{1} << 32) + 1, 0x1.00000001p+32},
        {(std::int64_t{1} << 53) + 1, 0x1p+53},
        {-(std::int64_t{1} << 53) - 1, -0x1p+53},
        {0x0123456789abcdef, 0x1.23456789abcdfp+56},
        {std::numeric_limits<std::int64_t>::max(), 0x1p+63},
        {std::numeric_limits<std::int64_t>::min(), -0x1p+63},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_BITS(FrameTimer::countToDouble(c.value), c.expected);
    }
}

} // namespace

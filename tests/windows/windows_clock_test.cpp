// The Windows clock layer on the real machine: the performance counter and the C
// library's clock(), read directly and through the frame timer.

#include "support/clock.h"
#include "support/frame_timer.h"

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cmath>
#include <cstdint>
#include <ctime>

namespace {

std::int64_t performanceCount()
{
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
    return count.QuadPart;
}

TEST(WindowsClock, FrequencyIsTheSystemsPerformanceFrequency)
{
    LARGE_INTEGER system{};
    ASSERT_NE(QueryPerformanceFrequency(&system), 0);
    std::int64_t frequency = -1;
    ASSERT_TRUE(systemClock().queryFrequency(frequency));
    EXPECT_EQ(frequency, system.QuadPart);
    EXPECT_GT(frequency, 0);
}

TEST(WindowsClock, CounterNeverDecreasesAndAdvances)
{
    Clock& clock = systemClock();
    const std::int64_t first = clock.readCounter();
    std::int64_t previous = first;
    for (int i = 0; i < 200000; ++i) {
        const std::int64_t now = clock.readCounter();
        ASSERT_GE(now, previous) << "reading " << i;
        previous = now;
    }
    Sleep(20);
    EXPECT_GT(clock.readCounter(), previous);
}

// The fallback's readings, set beside the counter's over the same stretch of time:
// clock() must count milliseconds of wall time, not processor time or other units.
TEST(WindowsClock, MillisecondClockKeepsPaceWithTheCounter)
{
    Clock& clock = systemClock();
    std::int64_t frequency = 0;
    ASSERT_TRUE(clock.queryFrequency(frequency));
    const auto seconds = [frequency](std::int64_t counts) { return static_cast<double>(counts) / frequency; };

    const std::int64_t before0 = performanceCount();
    const std::int32_t start = clock.readMilliseconds();
    const std::int64_t after0 = performanceCount();
    Sleep(300); // asleep: a processor-time clock would stand still
    const std::int64_t before1 = performanceCount();
    const std::int32_t end = clock.readMilliseconds();
    const std::int64_t after1 = performanceCount();

    // Between the shortest and the longest interval the two readings can span, give or
    // take one tick of the system timer (15.6 ms on Windows, 1 ms under Wine).
    const double passed = static_cast<double>(end - start) * 0.001;
    EXPECT_GE(passed, seconds(before1 - after0) - 0.016);
    EXPECT_LE(passed, seconds(after1 - before0) + 0.016);
    EXPECT_GE(passed, 0.28);
}

TEST(WindowsClock, TimerOnTheCounterStepsBetweenTheMinimumAndTheCap)
{
    FrameTimer timer(systemClock());
    ASSERT_TRUE(timer.hasCounter);
    timer.setMinFrameTime(1.0 / 60.0);
    for (int i = 0; i < 5; ++i) {
        const double step = timer.tick();
        EXPECT_GE(step, 1.0 / 60.0) << "tick " << i;
        EXPECT_LE(step, 0.05) << "tick " << i;
    }
}

// The real clock() behind the timer's fallback path, as on a machine without a counter.
class WithoutCounter final : public Clock {
public:
    bool queryFrequency(std::int64_t& /*countsPerSecond*/) override { return false; }
    std::int64_t readCounter() override
    {
        ADD_FAILURE() << "the fallback path read the counter";
        return 0;
    }
    std::int32_t readMilliseconds() override { return systemClock().readMilliseconds(); }
};

TEST(WindowsClock, TimerOnTheMillisecondClockStepsInWholeMilliseconds)
{
    WithoutCounter fallback;
    FrameTimer timer(fallback);
    ASSERT_FALSE(timer.hasCounter);
    timer.setMinFrameTime(1.0 / 60.0);
    timer.tick(); // measured from construction
    for (int i = 0; i < 5; ++i) {
        const double step = timer.tick();
        const double milliseconds = std::round(step * 1000.0);
        // 16 ms gives 0.016, short of 1/60: the wait ends at 17 ms or later.
        EXPECT_GE(milliseconds, 17.0) << "tick " << i;
        EXPECT_LE(milliseconds, 50.0) << "tick " << i;
        EXPECT_EQ(step, milliseconds * 0.001) << "tick " << i << ": not a whole number of milliseconds";
    }
}

} // namespace

// The platform's clock layer on the real machine (POSIX or Windows): the counter's
// frequency and the millisecond reading, set beside the C++ steady clock over the same
// stretch of time. Each reading is
// bracketed by two steady-clock readings, so a slow or loaded machine widens the bounds
// instead of failing them.

#include "support/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace {

using Steady = std::chrono::steady_clock;

#ifdef _WIN32
// clock() advances with the system timer's tick: 15.6 ms on Windows, 1 ms under Wine.
constexpr double millisecondGrain = 0.016;
#else
constexpr double millisecondGrain = 0.001;
#endif

double secondsBetween(Steady::time_point from, Steady::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

template <typename Reading>
struct Bracketed {
    Steady::time_point before;
    Reading value;
    Steady::time_point after;
};

template <typename Read>
auto bracketed(Read read) -> Bracketed<decltype(read())>
{
    const Steady::time_point before = Steady::now();
    const auto value = read();
    return {before, value, Steady::now()};
}

// Spins until the steady clock has moved on by this much: the two clocks are then
// compared over at least that interval.
void spinFor(double seconds)
{
    const Steady::time_point start = Steady::now();
    while (secondsBetween(start, Steady::now()) < seconds) {
    }
}

TEST(SystemClock, CounterCountsAtItsStatedFrequency)
{
    Clock& clock = systemClock();
    std::int64_t frequency = 0;
    ASSERT_TRUE(clock.queryFrequency(frequency));
    ASSERT_GT(frequency, 0);
    const auto start = bracketed([&clock] { return clock.readCounter(); });
    spinFor(0.05);
    const auto end = bracketed([&clock] { return clock.readCounter(); });
    const double counted = static_cast<double>(end.value - start.value) / static_cast<double>(frequency);
    EXPECT_GE(counted, secondsBetween(start.after, end.before) * 0.999);
    EXPECT_LE(counted, secondsBetween(start.before, end.after) * 1.001);
}

TEST(SystemClock, MillisecondReadingKeepsPaceWithWallTime)
{
    Clock& clock = systemClock();
    const auto start = bracketed([&clock] { return clock.readMilliseconds(); });
    spinFor(0.2);
    const auto end = bracketed([&clock] { return clock.readMilliseconds(); });
    // Differences are taken modulo 2^32, as the frame timer takes them.
    const double counted =
        static_cast<double>(static_cast<std::uint32_t>(end.value) - static_cast<std::uint32_t>(start.value)) * 0.001;
    // Each reading is a whole number of milliseconds, taken at the clock's own grain.
    EXPECT_GE(counted, secondsBetween(start.after, end.before) - millisecondGrain);
    EXPECT_LE(counted, secondsBetween(start.before, end.after) + millisecondGrain);
}

} // namespace

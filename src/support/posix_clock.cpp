#include "support/clock.h"

#include <ctime>

namespace {

constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;

std::int64_t monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * nanosecondsPerSecond + now.tv_nsec;
}

// CLOCK_MONOTONIC serves both roles. The millisecond reading is wall time, not the C
// library's clock(): on POSIX that counts processor time in microseconds, which would
// break the fallback's fixed factor of 0.001.
class PosixClock final : public Clock {
public:
    constexpr PosixClock() = default;

    bool queryFrequency(std::int64_t& countsPerSecond) override
    {
        timespec resolution{};
        if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0) {
            return false;
        }
        countsPerSecond = nanosecondsPerSecond;
        return true;
    }

    std::int64_t readCounter() override { return monotonicNanoseconds(); }

    std::int32_t readMilliseconds() override
    {
        // Wraps every 49 days; the timer takes differences modulo 2^32.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(monotonicNanoseconds() / 1'000'000));
    }
};

// Constant-initialised, so the frame timer can read it while other objects start up.
constinit PosixClock posixClock;

} // namespace

Clock& systemClock()
{
    return posixClock;
}

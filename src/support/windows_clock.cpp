#include "support/clock.h"

#include <ctime>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

// The performance counter for pacing, and the C library's clock() as the fallback: on
// Windows it counts wall time in milliseconds (CLOCKS_PER_SEC is 1000), which is what
// the timer's fixed factor of 0.001 expects.
class WindowsClock final : public Clock {
public:
    constexpr WindowsClock() = default;

    bool queryFrequency(std::int64_t& countsPerSecond) override
    {
        LARGE_INTEGER frequency{};
        if (QueryPerformanceFrequency(&frequency) == 0) {
            return false;
        }
        countsPerSecond = frequency.QuadPart;
        return true;
    }

    std::int64_t readCounter() override
    {
        LARGE_INTEGER count{};
        QueryPerformanceCounter(&count);
        return count.QuadPart;
    }

    std::int32_t readMilliseconds() override
    {
        static_assert(CLOCKS_PER_SEC == 1000, "the fallback clock must count milliseconds");
        return static_cast<std::int32_t>(std::clock());
    }
};

// Constant-initialised, so the frame timer can read it while other objects start up.
constinit WindowsClock windowsClock;

} // namespace

Clock& systemClock()
{
    return windowsClock;
}

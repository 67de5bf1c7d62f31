#include "support/clock.h"

#include <emscripten/emscripten.h>

namespace {

constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;

// The browser's monotonic clock (performance.now) in milliseconds, with a fraction, as
// whole nanoseconds: fine enough for any resolution a browser gives it (5 µs at best).
std::int64_t monotonicNanoseconds()
{
    return static_cast<std::int64_t>(emscripten_get_now() * 1'000'000.0);
}

class WebClock final : public Clock {
public:
    constexpr WebClock() = default;

    bool queryFrequency(std::int64_t& countsPerSecond) override
    {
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
constinit WebClock webClock;

} // namespace

Clock& systemClock()
{
    return webClock;
}

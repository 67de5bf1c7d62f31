#pragma once
// The platform seam behind the frame timer: a monotonic 64-bit counter with a known
// frequency, and a millisecond clock for platforms without such a counter. Tests put a
// fake clock here so every pacing case runs instantly and exactly.

#include <cstdint>

class Clock {
public:
    // Counter steps per second; false when the platform has no high-resolution counter.
    virtual bool queryFrequency(std::int64_t& countsPerSecond) = 0;
    // The counter's current value; it never decreases.
    virtual std::int64_t readCounter() = 0;
    // A real millisecond count: the timer multiplies differences of it by 0.001.
    virtual std::int32_t readMilliseconds() = 0;

protected:
    constexpr Clock() = default;
    Clock(const Clock&) = default;
    Clock& operator=(const Clock&) = default;
    ~Clock() = default;
};

// The machine's own clock, usable during start-up before main.
Clock& systemClock();

/*
 * Measures the time between frames and enforces a minimum by polling a clock in a loop. The
 * constructor prefers the high-resolution counter and falls back to milliseconds; reset and tick
 * follow that choice through hasCounter. Each wait keeps its last reading as the start of the next
 * interval, so work done between ticks counts towards the minimum.
 */
#include "support/frame_timer.h"

FrameTimer::FrameTimer(Clock& clock) : clock_(&clock)
{
    std::int64_t frequency = 0;
    hasCounter = clock_->queryFrequency(frequency);
    if (hasCounter) {
        countsPerSecond = countToDouble(frequency);
    }
    reset();
}

double FrameTimer::countToDouble(std::int64_t value)
{
    const auto high = static_cast<std::int32_t>(value >> 32);
    const auto low = static_cast<std::uint32_t>(value);
    // The high half is signed and the low half unsigned, so -1 splits into -1 and 4294967295,
    // giving -4294967296 + 4294967295 = -1.
    return static_cast<double>(high) * 4294967296.0 + static_cast<double>(low);
}

void FrameTimer::reset()
{
    if (hasCounter) {
        previousCount = clock_->readCounter();
        currentCount = previousCount;
    } else {
        previousClock = clock_->readMilliseconds();
        currentClock = previousClock;
    }
}

void FrameTimer::setMinFrameTime(double seconds)
{
    if (seconds == 0.0) {
        return;
    }
    minFrameTime = seconds <= maxFrameTime ? seconds : maxFrameTime;
}

double FrameTimer::waitOnCounter()
{
    double elapsed = 0.0;
    if (minFrameTime > 0.0) {
        do {
            currentCount = clock_->readCounter();
            elapsed = (countToDouble(currentCount) - countToDouble(previousCount)) / countsPerSecond;
        } while (elapsed < minFrameTime);
    }
    previousCount = currentCount;
    return elapsed;
}

double FrameTimer::waitOnClock()
{
    double elapsed = 0.0;
    if (minFrameTime > 0.0) {
        do {
            currentClock = clock_->readMilliseconds();
            // Unsigned subtraction survives a wrap: from 2147483647 to -2147483648 is 1 ms.
            const std::uint32_t passed =
                static_cast<std::uint32_t>(currentClock) - static_cast<std::uint32_t>(previousClock);
            elapsed = static_cast<double>(passed) * 0.001;
        } while (elapsed < minFrameTime);
    }
    previousClock = currentClock;
    return elapsed;
}

double FrameTimer::tick()
{
    // Deliberately a busy wait: sleeping would coarsen the step to the scheduler's grain.
    const double elapsed = hasCounter ? waitOnCounter() : waitOnClock();
    // A stall of 0.3 s is reported as 0.05 with the default maximum.
    return elapsed < maxFrameTime ? elapsed : maxFrameTime;
}

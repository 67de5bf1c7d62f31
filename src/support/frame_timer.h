#pragma once
// Paces the animation: tick() busy-waits until the minimum frame time has passed since
// the end of the previous tick and returns the elapsed seconds, capped at the maximum.

#include "support/clock.h"

#include <cstdint>

class FrameTimer {
public:
    explicit FrameTimer(Clock& clock = systemClock());

    void setMinFrameTime(double seconds);
    void reset();
    double tick();
    static double countToDouble(std::int64_t value);

    double minFrameTime = 0.01;
    double maxFrameTime = 0.05;
    bool hasCounter = false;
    double countsPerSecond = 0.0;
    std::int64_t previousCount = 0;
    std::int64_t currentCount = 0;
    std::int32_t previousClock = 0;
    std::int32_t currentClock = 0;

private:
    double waitOnCounter();
    double waitOnClock();

    Clock* clock_;
};

// The program's one timer; constructed before main (see app/startup.cpp).
extern FrameTimer frameTimer;

// The frame timer on the real clock, under a simulated drawing load: each iteration
// busy-works for the load, as drawing a frame would, then ticks. Reports the
// distribution of the steps tick returns, and how far each step is from the period
// between the ends of two ticks measured outside the timer.
//
// Expected on an idle machine: with a load under 1/60 s, every step in
// [1/60, 1/60 + 0.2 ms] up to the 99th percentile; with a load above it, the step is the
// period (load plus the tick's one reading), capped at 0.05 s.

#include "support/frame_timer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Busy work, never a sleep: a frame being drawn keeps the processor busy.
void simulateLoad(double seconds)
{
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    double sink = 1.0;
    while (Clock::now() < end) {
        for (int i = 0; i < 64; ++i) {
            sink = std::sqrt(sink + 1.0);
        }
        benchmark::DoNotOptimize(sink);
    }
}

double quantile(const std::vector<double>& sorted, double q)
{
    const auto index = static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[index];
}

// Adds prefix_min, _p50, _p99 and _max of (value - offset) * unit.
void addDistribution(benchmark::State& state, const std::string& prefix, std::vector<double> values,
                     double offset, double unit)
{
    std::sort(values.begin(), values.end());
    state.counters[prefix + "_min"] = (values.front() - offset) * unit;
    state.counters[prefix + "_p50"] = (quantile(values, 0.50) - offset) * unit;
    state.counters[prefix + "_p99"] = (quantile(values, 0.99) - offset) * unit;
    state.counters[prefix + "_max"] = (values.back() - offset) * unit;
}

void tickUnderLoad(benchmark::State& state)
{
    const double load = static_cast<double>(state.range(0)) / 1000.0;
    FrameTimer timer;
    timer.setMinFrameTime(1.0 / 60.0);
    timer.tick(); // the first tick measures from construction: not a steady step
    auto previousEnd = Clock::now();

    std::vector<double> steps;
    std::vector<double> offPeriod;
    steps.reserve(static_cast<std::size_t>(state.max_iterations));
    offPeriod.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        simulateLoad(load);
        const double step = timer.tick();
        const auto end = Clock::now();
        const double period = std::min(std::chrono::duration<double>(end - previousEnd).count(), 0.05);
        previousEnd = end;
        steps.push_back(step);
        offPeriod.push_back(std::abs(step - period));
    }

    const double minimum = 1.0 / 60.0;
    const auto inWindow = std::count_if(steps.begin(), steps.end(),
                                        [&](double s) { return s >= minimum && s <= minimum + 0.0002; });
    state.counters["in_window_share"] = static_cast<double>(inWindow) / static_cast<double>(steps.size());
    addDistribution(state, "step_ms", steps, 0.0, 1e3);
    // The same steps as microseconds beyond the minimum frame time, to see the 0.2 ms.
    addDistribution(state, "over_min_us", steps, minimum, 1e6);
    addDistribution(state, "off_period_us", offPeriod, 0.0, 1e6);
}

// Loads in milliseconds, below and above 1/60 s; 60 ms is above the 0.05 s cap.
BENCHMARK(tickUnderLoad)->Arg(0)->Arg(8)->Arg(16)->Arg(20)->Iterations(300)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(tickUnderLoad)->Arg(40)->Arg(60)->Iterations(150)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

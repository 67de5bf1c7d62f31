// The cost of one whole frame (drawFrame: clear, box, axes, the field advanced and
// drawn, flush, swap) in a real GLUT window on the X display, with real Mesa, at 35,
// 350 and 3500 bodies, every frame advancing the field by a fixed 1/60 s so that bodies
// move and fall out and get replaced. Run it on a display, e.g. through
// tests/with-xvfb.sh.
//
// Also counts the heap allocations per frame: those made by our own code should be the
// replacement bodies and nothing else.

#include "alloc_count.h"
#include "bench_window.h"

#include "app/settings.h"
#include "field/field.h"
#include "render/frame.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

void wholeFrame(benchmark::State& state)
{
    openBenchWindow();
    const auto count = static_cast<int>(state.range(0));
    warmUpField(count, static_cast<int>(state.range(1)));

    std::uint64_t replaced = 0;
    const AllocationCounts before = allocationCounts();
    for (auto _ : state) {
        replaced += static_cast<std::uint64_t>(count) - bodies().size();
        drawFrame();
    }
    const AllocationCounts after = allocationCounts();

    const auto frames = static_cast<double>(state.iterations());
    state.counters["replaced_per_frame"] = static_cast<double>(replaced) / frames;
    state.counters["our_allocs_per_frame"] = static_cast<double>(after.ours - before.ours) / frames;
    state.counters["our_allocs_beyond_replaced"] =
        static_cast<double>(after.ours - before.ours) - static_cast<double>(replaced);
    state.counters["all_new_per_frame"] = static_cast<double>(after.all - before.all) / frames;
}

// Arguments: bodies, warm-up frames. Ascending, since the field only ever grows to a new
// count. The warm-up lets the bodies created at once start to fall out and be replaced
// (600 frames are 10 s of animation); at 3500 bodies, where a frame takes about half a
// second on Mesa's software renderer, one second of it has to do.
BENCHMARK(wholeFrame)->Args({35, 600})->Iterations(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(wholeFrame)->Args({350, 300})->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(wholeFrame)->Args({3500, 60})->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

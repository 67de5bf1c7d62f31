// A fixed number of whole frames for an instruction profile under callgrind
// (bench/profile_share.sh): frame_profile [bodies [warm-up frames [frames]]].
// Only the measured frames are instrumented, in every thread (Mesa's included), so the
// profile holds the steady-state frames and nothing of the start-up.

#include "bench_window.h"

#include "render/frame.h"

#include <cstdio>
#include <cstdlib>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

namespace {

int argument(int argc, char** argv, int index, int fallback)
{
    return index < argc ? std::atoi(argv[index]) : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    const int bodies = argument(argc, argv, 1, 35);
    const int warmUp = argument(argc, argv, 2, 300);
    const int frames = argument(argc, argv, 3, 100);
    openBenchWindow();
    warmUpField(bodies, warmUp);
    CALLGRIND_START_INSTRUMENTATION;
    for (int i = 0; i < frames; ++i) {
        drawFrame();
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    std::printf("%d frames of %d bodies\n", frames, bodies);
    return 0;
}

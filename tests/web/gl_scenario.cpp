// One fixed run of the program, the same in every build: its window set up as main does,
// then the callbacks GLUT would call (the first reshape and display, then idle once per
// frame), with the frame timer on a scripted clock whose steps vary from below the
// minimum frame time to beyond the maximum, keys of every kind (views, zooms, pause,
// single steps, ignored ones) and reshapes (wider, one pixel, back). Every GL, GLU and
// GLUT call it makes goes to the call trace, which is written to standard output at the
// end: two builds that compute the same make byte-identical traces.
//
// Usage: gl_scenario [--no-gl]   (--no-gl: only note the calls, where no GL can be made)

#include "app/app.h"
#include "render/frame.h"
#include "support/frame_timer.h"

#include "call_trace.h"
#include "scripted_clock.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr std::int64_t countsPerSecond = 1'000'000'000;
constexpr int frames = 300;

// What happens before the idle callback of a frame: keys typed, or a reshape (width and
// height) followed by the display GLUT sends with it.
struct Event {
    int frame;
    const char* keys;
    int width;
    int height;
};

constexpr std::array<Event, 18> events{{
    {13, "2", 0, 0},
    {26, "z", 0, 0},
    {40, "ZZ", 0, 0},
    {53, "3", 0, 0},
    {66, "zzz", 0, 0},
    {80, "a", 0, 0},
    {83, " ", 0, 0},
    {86, "  ", 0, 0},
    {90, "a", 0, 0},
    {100, nullptr, 800, 400},
    {113, "AQx1@\t\x11", 0, 0},
    {126, nullptr, 1, 1},
    {133, "2Z", 0, 0},
    {140, nullptr, 640, 480},
    {166, "aa ", 0, 0},
    {200, nullptr, 333, 777},
    {233, "3ZZZZ", 0, 0},
    {266, nullptr, 640, 480},
}};

// The counter's next readings for one timed step: one inside the minimum frame time (the
// timer waits on), then the step's end; steps go from just over 1/60 s to 0.067 s, past
// the 0.05 s cap.
void scriptStep(fakes::ScriptedClock& clock, std::int64_t& now, int frame)
{
    const std::int64_t step = 16'666'667 + (static_cast<std::int64_t>(frame) * 2'654'435) % 50'000'000;
    clock.addCounts({now + 10'000'000, now + step});
    now += step;
}

void happen(const Event& event)
{
    if (event.keys == nullptr) {
        onReshape(event.width, event.height);
        drawFrame();
        return;
    }
    for (const char* key = event.keys; *key != '\0'; ++key) {
        onKeyboard(static_cast<unsigned char>(*key), 0, 0);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const bool gl = !(argc > 1 && std::strcmp(argv[1], "--no-gl") == 0);
    std::string trace;
    calltrace::record(trace, gl);

    std::int64_t now = 5'000'000'000;
    auto clock = fakes::ScriptedClock::withCounter(countsPerSecond, {now});
    frameTimer = FrameTimer(clock);
    int programArgc = 1;
    createWindow(programArgc, argv);
    initGraphics();
    onReshape(640, 480);
    drawFrame();
    std::size_t next = 0;
    for (int frame = 0; frame < frames; ++frame) {
        for (; next < events.size() && events[next].frame == frame; ++next) {
            happen(events[next]);
        }
        if (settings.animating) {
            scriptStep(clock, now, frame);
        }
        onIdle();
    }
    calltrace::stop();
    if (!clock.scriptUsedUp()) {
        std::fputs("gl_scenario: the frame timer did not read the clock as scripted\n", stderr);
        return 1;
    }
    std::fwrite(trace.data(), 1, trace.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// The idle callback in both states, with the program's frame timer on a scripted clock:
// paused, it neither asks the timer nor draws; running, it stores the timer's step in
// frameDelta as a float and draws exactly one frame, which advances by that step.

#include "app/callbacks.h"
#include "app/settings.h"
#include "field/field.h"
#include "gl_call_log.h"
#include "gl_fixture.h"
#include "render/frame.h"
#include "scripted_clock.h"
#include "support/frame_timer.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace gltest {
namespace {

using fakes::ScriptedClock;

constexpr std::int64_t megahertz = 1'000'000;
constexpr std::size_t fieldSize = 3;

std::vector<std::uint32_t> angles()
{
    std::vector<std::uint32_t> all;
    for (const auto& body : bodies()) {
        all.push_back(bits(body->angle));
    }
    return all;
}

class Idle : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        settings.solidCount = static_cast<std::int32_t>(fieldSize);
        drawFrame(); // the first bodies of the run, before any timed step
    }

    void TearDown() override
    {
        frameTimer = FrameTimer{}; // back on the machine's clock
        SceneTest::TearDown();
    }

    // The program's timer on a scripted clock, its minimum set as at start-up.
    static void timerOn(ScriptedClock& clock)
    {
        frameTimer = FrameTimer(clock);
        frameTimer.setMinFrameTime(settings.frameTime);
    }
};

TEST_F(Idle, PausedNeitherAsksTheTimerNorDraws)
{
    // Only the reading the timer takes when it is built; one more would throw.
    ScriptedClock clock = ScriptedClock::withCounter(megahertz, {1'000});
    timerOn(clock);
    settings.animating = false;
    frameDelta = 0.02F;
    const std::vector<std::uint32_t> before = angles();
    {
        CallLog log;
        for (int call = 0; call < 3; ++call) {
            EXPECT_NO_THROW(onIdle());
        }
        EXPECT_EQ(log.lines(), std::vector<std::string>{}) << "drew while paused";
    }
    EXPECT_EQ(clock.counterReads, 1);
    EXPECT_EQ(bits(frameDelta), bits(0.02F));
    EXPECT_EQ(angles(), before);
}

struct RunningCase {
    const char* name;
    std::vector<std::int64_t> readings; // after the construction reading at 0, 1 MHz
    std::uint32_t frameDelta;           // python3: f32 of the timer's step
    // python3: f32(frameDelta * spinRate) for the first three bodies of a run, whose
    // rates come from the model of the field tests.
    std::array<std::uint32_t, fieldSize> angles;
};

class IdleRunning : public Idle, public ::testing::WithParamInterface<RunningCase> {};

TEST_P(IdleRunning, StoresTheStepAndDrawsOneFrame)
{
    const RunningCase& c = GetParam();
    ScriptedClock clock = ScriptedClock::withCounter(megahertz, {0});
    timerOn(clock);
    for (const std::int64_t reading : c.readings) {
        clock.addCounts({reading});
    }
    ASSERT_EQ(bodies().size(), fieldSize);
    CallLog log;
    EXPECT_NO_THROW(onIdle());

    EXPECT_EQ(bits(frameDelta), c.frameDelta);
    EXPECT_TRUE(clock.scriptUsedUp()) << "the timer stopped waiting early";
    EXPECT_EQ(log.count("clear"), 1);
    EXPECT_EQ(log.count("swap"), 1);
    EXPECT_EQ(log.count("push"), static_cast<int>(fieldSize)) << "each body drawn once";
    // The frame it drew turned every body by the new step, not the old one.
    ASSERT_EQ(bodies().size(), fieldSize);
    EXPECT_EQ(angles(), std::vector<std::uint32_t>(c.angles.begin(), c.angles.end()));
}

const RunningCase runningCases[] = {
    // 30 ms have passed: the step as measured, f32(0.03).
    {"Measured", {30'000}, 0x3cf5c28f, {0x401bc778, 0x3fabd52f, 0x3f4ad682}},
    // The wait goes on until 1/60 s has passed: 16667 counts, f32(0.016667).
    {"WaitsForTheMinimum", {10'000, 16'666, 16'667}, 0x3c88893b, {0x3fad1768, 0x3f3eedd8, 0x3ee16146}},
    // Five seconds since the last tick, as after a pause: capped, f32(0.05).
    {"CappedAfterAPause", {5'000'000}, 0x3d4ccccd, {0x4081d0e4, 0x400f31a7, 0x3fa90817}},
};

INSTANTIATE_TEST_SUITE_P(Steps, IdleRunning, ::testing::ValuesIn(runningCases),
                         [](const ::testing::TestParamInfo<RunningCase>& info) { return info.param.name; });

} // namespace
} // namespace gltest

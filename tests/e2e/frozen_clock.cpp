// Preloaded into the program by the test that compares two runs: it holds the monotonic
// clock still from its first reading until SIGUSR1 arrives. The frame timer then never
// sees its minimum frame time pass, so the program stays inside its first timed step
// and the window keeps showing the one frame drawn before it, with a step of 0: every
// body where it was created, unturned. Other clocks run as usual.

#include <csignal>
#include <ctime>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t released = 0;
bool frozen = false;
timespec frozenAt{};

void release(int /*signal*/)
{
    released = 1;
}

__attribute__((constructor)) void installRelease()
{
    std::signal(SIGUSR1, release);
}

// The kernel's clock directly, so this works whatever else interposes clock_gettime.
int readClock(clockid_t id, timespec* now)
{
    return static_cast<int>(syscall(SYS_clock_gettime, id, now));
}

} // namespace

extern "C" int clock_gettime(clockid_t id, timespec* now) noexcept
{
    if (id != CLOCK_MONOTONIC || released != 0) {
        return readClock(id, now);
    }
    if (!frozen) {
        readClock(id, &frozenAt);
        frozen = true;
    }
    *now = frozenAt;
    return 0;
}

// Links into a twin of the program that counts the bodies its field creates and
// destroys. The program itself prints nothing and reads nothing, so the count cannot
// come from it; the twin is the same main and the same library, with every call of
// advanceField routed through this wrapper by the linker (--wrap), and it prints one
// line when the process exits.
//
// A call tops the field up to solidCount before it moves anything, so the bodies it
// creates are solidCount minus the size it finds; the ones destroyed are all created
// minus those still in the field after the last call.

#include "app/settings.h"
#include "field/field.h"

#include <cstdio>
#include <cstdlib>

extern "C" void __real__Z12advanceFieldv();

namespace {

struct Tally {
    unsigned long long created = 0;
    unsigned long long frames = 0;
    double simulatedSeconds = 0.0;
    std::size_t remaining = 0;
};

Tally tally;

void printTally()
{
    std::printf("bodies created %llu destroyed %llu frames %llu simulated %.3f s\n", tally.created,
                tally.created - tally.remaining, tally.frames, tally.simulatedSeconds);
    std::fflush(stdout);
}

// Registered before main, so it runs after every handler the program registers.
const bool registered = std::atexit(printTally) == 0;

} // namespace

extern "C" void __wrap__Z12advanceFieldv()
{
    const std::size_t wanted = settings.solidCount < 0 ? 0 : static_cast<std::size_t>(settings.solidCount);
    const std::size_t found = bodies().size();
    if (found < wanted) {
        tally.created += wanted - found;
    }
    ++tally.frames;
    tally.simulatedSeconds += frameDelta;
    __real__Z12advanceFieldv();
    tally.remaining = bodies().size();
}

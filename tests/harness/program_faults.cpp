// Preloaded into the program to give it one fault a user would see, named by
// KELVANE_PROGRAM_FAULT, so that the check which should catch it is shown to fail:
//   quits-with-0   exit(-1) ends it with status 0 instead
//   speaks         it writes a line to standard error as GLUT starts
//   misplaced      its window asks for a place 20 pixels right of the one it should
//   retitled       its window gets another title
//   deaf           it never reads a key
// Every other process the variable reaches (a launcher, the tools behind it) calls none
// of these but exit, whose status -1 only the program uses. Not sanitized, so it can be
// preloaded into any tree.

#include <GL/freeglut.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

bool planted(const char* fault)
{
    const char* chosen = std::getenv("KELVANE_PROGRAM_FAULT");
    return chosen != nullptr && std::strcmp(chosen, fault) == 0;
}

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void noKeys(unsigned char /*key*/, int /*x*/, int /*y*/) {}

} // namespace

extern "C" {

[[noreturn]] void exit(int status) noexcept
{
    using Exit = void (*)(int);
    static const auto real = next<Exit>("exit");
    real(status == -1 && planted("quits-with-0") ? 0 : status);
    std::abort();   // the real exit does not return
}

void glutInit(int* argc, char** argv)
{
    using Init = void (*)(int*, char**);
    static const auto real = next<Init>("glutInit");
    if (planted("speaks")) {
        static const char said[] = "kelvane: a word on standard error\n";
        [[maybe_unused]] const auto written = write(STDERR_FILENO, said, sizeof said - 1);
    }
    real(argc, argv);
}

void glutInitWindowPosition(int x, int y)
{
    using Position = void (*)(int, int);
    static const auto real = next<Position>("glutInitWindowPosition");
    real(planted("misplaced") ? x + 20 : x, y);
}

int glutCreateWindow(const char* title)
{
    using Create = int (*)(const char*);
    static const auto real = next<Create>("glutCreateWindow");
    return real(planted("retitled") ? "Kelvane 3" : title);
}

void glutKeyboardFunc(void (*callback)(unsigned char, int, int))
{
    using Keyboard = void (*)(void (*)(unsigned char, int, int));
    static const auto real = next<Keyboard>("glutKeyboardFunc");
    real(planted("deaf") ? noKeys : callback);
}

} // extern "C"

// Preloaded into the program by the check of the manual page test's indirect-GLX retry: it
// makes the program fail as KELVANE_INDIRECT_FAULT says, so that the check can see which
// failures the retry forgives and which it does not.
//
//   gl-start:N  the first N runs (counted in the file KELVANE_INDIRECT_FAULT_COUNT) crash
//               inside the GL library at the program's first OpenGL call, as Mesa's
//               indirect client does, by the time the window is up or just before
//   gl-quit:N   the first N runs crash inside the GL library once 'q' has called exit
//   huge-start:N  the first N runs ask for 1.5 GiB at the first OpenGL call, as Mesa's
//               client misled by a huge count does, and crash inside the GL library
//               when they cannot have it; a run that gets it ends with status 5
//   signal-start:N  the first N runs end by a SIGSEGV sent to themselves at the first
//               OpenGL call, of which the kernel's log has no line, as a crash looks whose
//               line the kernel dropped for its rate limit
//   own-quit    every run crashes in this library's own code once 'q' has called exit
//   foreign-quit  once 'q' has called exit, a child of the program crashes inside the GL
//               library, and then the program ends by SIGSEGV with no fault of its own
//               (so with no line of its own in the kernel's log)
//   status-quit every run ends with status 3 once 'q' has called exit
//
// Each process about to crash by a fault of its own appends its pid to the file
// KELVANE_INDIRECT_FAULT_CRASHES, so that the check can find the kernel's line of each.
//
// The crash inside the GL library hands the indirect client a vertex at an address that
// is not mapped: the client copies it into its command buffer itself, so the kernel
// places the fault in libGLX_mesa. Nothing is drawn with it.

#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char* fault()
{
    const char* named = std::getenv("KELVANE_INDIRECT_FAULT");
    return named != nullptr ? named : "";
}

// Whether this run is one of the first N of the fault's count (and counts it).
bool counted(const char* prefix)
{
    const std::size_t length = std::strlen(prefix);
    if (std::strncmp(fault(), prefix, length) != 0 || fault()[length] != ':') {
        return false;
    }
    const long limit = std::strtol(fault() + length + 1, nullptr, 10);
    const char* path = std::getenv("KELVANE_INDIRECT_FAULT_COUNT");
    if (path == nullptr) {
        return false;
    }
    long runs = 0;
    if (std::FILE* file = std::fopen(path, "r")) {
        if (std::fscanf(file, "%ld", &runs) != 1) {
            runs = 0;
        }
        std::fclose(file);
    }
    if (runs >= limit) {
        return false;
    }
    if (std::FILE* file = std::fopen(path, "w")) {
        std::fprintf(file, "%ld\n", runs + 1);
        std::fclose(file);
    }
    return true;
}

// An address no page is mapped at, computed so that the compiler cannot see it is bad.
std::uintptr_t unmapped()
{
    return static_cast<std::uintptr_t>(std::strlen(fault()) > 0 ? 64 : 128);
}

void noteCrash()
{
    if (const char* path = std::getenv("KELVANE_INDIRECT_FAULT_CRASHES")) {
        if (std::FILE* file = std::fopen(path, "a")) {
            std::fprintf(file, "%ld\n", static_cast<long>(getpid()));
            std::fclose(file);
        }
    }
}

void crashInGlLibrary()
{
    noteCrash();
    using Vertex = void (*)(const GLfloat*);
    const auto vertex = reinterpret_cast<Vertex>(dlsym(RTLD_DEFAULT, "glVertex3fv"));
    vertex(reinterpret_cast<const GLfloat*>(unmapped()));
    // Not reached where the client copied the vertex; say so where it did not.
    static const char said[] = "indirect_fault: the GL library read the vertex without crashing\n";
    (void)!write(2, said, sizeof said - 1);
    _exit(4);
}

void crashHere()
{
    noteCrash();
    volatile int* const nowhere = reinterpret_cast<int*>(unmapped());
    *nowhere = 1;
}

// Runs inside exit, before the libraries are torn down, with the window's context current.
void atQuit()
{
    if (counted("gl-quit")) {
        crashInGlLibrary();
    }
    if (std::strcmp(fault(), "own-quit") == 0) {
        crashHere();
    }
    if (std::strcmp(fault(), "foreign-quit") == 0) {
        const pid_t child = fork();
        if (child == 0) {
            crashInGlLibrary();
        }
        int status = 0;
        waitpid(child, &status, 0);
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
    }
    if (std::strcmp(fault(), "status-quit") == 0) {
        _exit(3);
    }
}

} // namespace

extern "C" void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha)
{
    using ClearColor = void (*)(GLclampf, GLclampf, GLclampf, GLclampf);
    static const auto real = reinterpret_cast<ClearColor>(dlsym(RTLD_NEXT, "glClearColor"));
    static bool first = true;
    if (first) {
        first = false;
        if (counted("gl-start")) {
            crashInGlLibrary();
        }
        if (counted("signal-start")) {
            std::signal(SIGSEGV, SIG_DFL);
            std::raise(SIGSEGV);
        }
        if (counted("huge-start")) {
            void* const huge = std::malloc(std::size_t{3} << 29);
            if (huge != nullptr) {
                _exit(5);
            }
            crashInGlLibrary();
        }
        // Registered from main, not from a constructor, so that it runs before the
        // libraries' own teardown, which comes after every handler registered since
        // the program started.
        std::atexit(atQuit);
    }
    real(red, green, blue, alpha);
}

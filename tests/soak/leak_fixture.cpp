// A small program built like the real one (same sanitizers, same library) whose leaks
// are known, to show what the sanitizer report check lets through and what it stops.
//   clean   no window, no leak; exits with status 3
//   driver  a real GLUT window and a few drawn frames, then exit(-1) as the quit key
//           does: the only leaks are the GL driver's, reported once it is unloaded
//   ours    no window; three bodies allocated and dropped
//   both    driver and ours together
//   ours-x  ours, ending as Xlib does when the X server goes away (its message, status 1)
//   ub      a window width converted from a double too large for an int
//   overflow a read one element past the end of a heap array

#include "app/app.h"
#include "field/field.h"
#include "render/frame.h"

#include <GL/freeglut.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[gnu::noinline]] void dropBodies()
{
    for (int i = 0; i < 3; ++i) {
        Solid* body = new Solid(Sphere, 1.0F, 32, 16, 1.0F, 0.3F, 1.0F, 1.0F, 3.0F);
        body->randomize();
        body = nullptr;
    }
}

void drawSomeFrames(int argc, char** argv)
{
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(64, 48);
    glutCreateWindow("leak fixture");
    glutDisplayFunc(drawFrame);
    initGraphics();
    onReshape(64, 48);
    frameDelta = 0.05F;
    for (int i = 0; i < 5; ++i) {
        glutMainLoopEvent();
        drawFrame();
    }
}

[[gnu::noinline]] int widthFrom(double pixels)
{
    return static_cast<int>(pixels);
}

[[gnu::noinline]] int readPastEnd(std::size_t index)
{
    int* values = new int[4]{1, 2, 3, 4};
    const int value = values[index];
    delete[] values;
    return value;
}

} // namespace

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "clean") == 0) {
        return 3;
    }
    if (std::strcmp(mode, "ours") == 0 || std::strcmp(mode, "both") == 0) {
        dropBodies();
    }
    if (std::strcmp(mode, "ours-x") == 0) {
        dropBodies();
        std::fputs("X connection to :0 broken (explicit kill or server shutdown).\n", stderr);
        return 1;
    }
    if (std::strcmp(mode, "driver") == 0 || std::strcmp(mode, "both") == 0) {
        drawSomeFrames(argc, argv);
        std::exit(-1);
    }
    if (std::strcmp(mode, "ub") == 0) {
        volatile double huge = 1e12;
        return widthFrom(huge) == 0 ? 4 : 5;
    }
    if (std::strcmp(mode, "overflow") == 0) {
        volatile std::size_t index = 4;
        return readPastEnd(index) == 0 ? 4 : 5;
    }
    return 0;
}

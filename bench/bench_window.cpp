/*
 * Opens the program's window once per process and draws frames at a fixed step without entering
 * GLUT's main loop.
 */
#include "bench_window.h"

#include "app/callbacks.h"
#include "app/graphics.h"
#include "app/settings.h"
#include "field/field.h"
#include "render/frame.h"

#include <GL/freeglut.h>

namespace {

void drawNothing() {}

} // namespace

void openBenchWindow()
{
    static bool open = false;
    if (open) {
        return;
    }
    open = true;
    int argc = 1;
    char name[] = "kelvane-bench";
    char* argv[] = {name, nullptr};
    createWindow(argc, argv);
    // Frames are drawn by the caller, not on the window system's request.
    glutDisplayFunc(drawNothing);
    initGraphics();
    // No reshape callback is registered here, so the projection and viewport are set by hand: 640
    // / (4 / 3) gives a height of 480.
    onReshape(static_cast<int>(settings.windowWidth), static_cast<int>(settings.windowWidth / settings.aspect));
    glutMainLoopEvent();
}

void warmUpField(int solidCount, int frames)
{
    settings.solidCount = solidCount;
    frameDelta = 1.0F / 60.0F;
    for (int i = 0; i < frames; ++i) {
        drawFrame();
    }
}

#include "app/graphics.h"

#include "app/desktop.h"
#include "app/settings.h"
#include "render/camera.h"
#include "render/lighting.h"
#include "support/frame_timer.h"

#include <GL/freeglut.h>

void createWindow(int& argc, char** argv)
{
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    // Both conversions truncate toward zero.
    glutInitWindowSize(static_cast<int>(settings.windowWidth),
                       static_cast<int>(settings.windowWidth / settings.aspect));
    glutInitWindowPosition(100, 150);
    glutCreateWindow(settings.title);
    joinDesktop();
}

void initGraphics()
{
    glClearColor(0.0F, 0.0F, 0.0F, 0.0F);
    // Never reaches the screen: GLUT reshapes before the first display, and the reshape
    // loads the projection for the current zoom.
    applyProjection(1.0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LINE_SMOOTH);
    glShadeModel(GL_FLAT);
    glEnable(GL_DEPTH_TEST);
    setLighting(settings.lighting);
    frameTimer.setMinFrameTime(settings.frameTime);
}

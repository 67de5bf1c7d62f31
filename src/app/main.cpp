/*
 * Creates the window first, since GLUT attaches callbacks to the current window, then sets up
 * OpenGL and enters the main loop.
 */
#include "app/app.h"
#include "render/frame.h"

#include <GL/freeglut.h>

int main(int argc, char** argv)
{
    createWindow(argc, argv);
    glutDisplayFunc(drawFrame);
    glutReshapeFunc(onReshape);
    glutKeyboardFunc(onKeyboard);
    glutMouseFunc(onPointer);
    glutMotionFunc(onPointer);
    glutIdleFunc(onIdle);
    initGraphics();
    glutMainLoop();
    return 0;
}

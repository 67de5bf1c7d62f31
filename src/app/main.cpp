#include "app/app.h"
#include "render/frame.h"

#include <GL/freeglut.h>

int main(int argc, char** argv)
{
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(static_cast<int>(settings.windowWidth),
                       static_cast<int>(settings.windowWidth / settings.aspect));
    glutInitWindowPosition(100, 150);
    glutCreateWindow(settings.title);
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

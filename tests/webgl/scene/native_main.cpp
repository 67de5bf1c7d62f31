// The scene on Mesa in a GLUT window: one line for each sample point, its name and the
// red, green and blue read from the back buffer.
#include "scene.h"

#include <GL/freeglut.h>

#include <array>
#include <cstdio>

int main(int argc, char** argv)
{
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(sceneWidth, sceneHeight);
    glutCreateWindow("layer scene");
    drawStaleFrame();
    glutSwapBuffers();
    drawStaleFrame();
    drawScene();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (const SamplePoint& p : samplePoints()) {
        std::array<unsigned char, 4> rgba{};
        glReadPixels(p.x, p.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::printf("%d %d %d %d %d %s\n", p.x, p.y, rgba[0], rgba[1], rgba[2], p.what);
    }
    return 0;
}

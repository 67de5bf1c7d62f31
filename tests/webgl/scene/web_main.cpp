// The scene in the browser, on the fixed-function layer: the layer's own WebGL 1 context
// on the page's canvas (the one the GLUT layer opens too), the scene drawn and presented.
#include "fixed_gl.h"
#include "scene.h"

int main()
{
    if (fixedGlOpenContext("#canvas") == 0) {
        return 1;
    }
    drawStaleFrame();
    fixedGlPresent();
    drawScene();
    fixedGlPresent();
    return 0;
}

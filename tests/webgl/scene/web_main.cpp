// The scene in the browser, on the fixed-function layer: a WebGL 1 context on the
// page's canvas made as the GLUT layer makes its own (no alpha, as GLUT_RGB asks), the
// scene drawn and presented.
#include "fixed_gl.h"
#include "scene.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

int main()
{
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_TRUE;
    attributes.stencil = EM_FALSE;
    attributes.antialias = EM_FALSE;
    attributes.preserveDrawingBuffer = EM_TRUE;
    attributes.majorVersion = 1;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context("#canvas", &attributes);
    if (context <= 0 || emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS) {
        return 1;
    }
    drawStaleFrame();
    fixedGlPresent();
    drawScene();
    fixedGlPresent();
    return 0;
}

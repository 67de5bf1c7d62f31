#pragma once
// web/gl: the browser build's own fixed-function OpenGL on WebGL. GL 1.1's entry points
// (gl_api.cpp) drive a plain C++ state machine (context.h: matrices with GL's own
// arithmetic, lighting computed per vertex, primitives assembled into triangles and
// line quads, batched per frame), which webgl_backend.cpp draws in a few WebGL calls.
// This header is what the GLUT layer calls.

#ifdef __cplusplus
extern "C" {
#endif

// Draws the frame given since the last call into the current WebGL context (the GLUT
// layer's, made with a depth buffer) and starts the next one. Called by glutSwapBuffers.
void fixedGlPresent(void);

// Makes a WebGL 1 context on the canvas that `target` selects ("#canvas") as the layer
// draws into (a depth buffer; the drawing buffer kept between frames, so that what the
// page shows can be read back; no alpha, stencil or multisampling) and makes it current.
// False when the browser gives none.
int fixedGlOpenContext(const char* target);

// Forgets the WebGL objects made for a context, after the GLUT layer made a new one.
void fixedGlResetContext(void);

#ifdef __cplusplus
}
#endif

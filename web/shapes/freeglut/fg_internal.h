/* The few freeglut internals that freeglut's shape sources (fg_geometry.c, fg_teapot.c)
 * use, in place of freeglut's own fg_internal.h, which would bring in its whole window
 * system. The shapes draw through GL 1.1's client arrays: there is no window whose
 * OpenGL 2 attributes would ask for buffers, and GLUT is always initialised by the time
 * the program draws. */
#ifndef FIXEDGL_FG_INTERNAL_H
#define FIXEDGL_FG_INTERNAL_H

#include <GL/freeglut.h>
#include <stdlib.h>

typedef struct {
    GLint attribute_v_coord;
    GLint attribute_v_normal;
    GLint attribute_v_texture;
} SFG_WindowAttributes;

typedef struct {
    GLboolean VisualizeNormals;
} SFG_WindowState;

typedef struct {
    SFG_WindowAttributes Window;
    SFG_WindowState State;
} SFG_Window;

typedef struct {
    SFG_Window* CurrentWindow;
} SFG_Structure;

typedef struct {
    GLboolean Initialised;
    GLboolean HasOpenGL20;
} SFG_State;

extern SFG_Structure fgStructure;
extern SFG_State fgState;

void fgError(const char* fmt, ...);
void fgWarning(const char* fmt, ...);

#define FREEGLUT_EXIT_IF_NOT_INITIALISED(string)                                                      \
    if (!fgState.Initialised) {                                                                    \
        fgError(" ERROR:  Function <%s> called without first calling 'glutInit'.", (string));      \
    }

#endif

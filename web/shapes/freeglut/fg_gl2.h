/* freeglut's OpenGL 2 buffer functions, which its shapes name but never reach here
 * (fgState.HasOpenGL20 is false): declared so that the sources compile, defined as null. */
#ifndef FIXEDGL_FG_GL2_H
#define FIXEDGL_FG_GL2_H

#include "fg_internal.h"

/* Supplies the buffer constants, function types and pointers that the shape sources need to
   compile, with an FGH or fgh prefix that keeps them apart from GL's own names. The pointers are
   defined once, in fg_shapes_state.c, and nothing there loads them, so a call through one is valid
   only behind a test of fgState.HasOpenGL20. */
#define FGH_ARRAY_BUFFER 0x8892
#define FGH_STATIC_DRAW 0x88E4
#define FGH_ELEMENT_ARRAY_BUFFER 0x8893

/* A plain int, so a buffer size passed through it must stay below 2 GiB. */
typedef int fghGLsizeiptr;
typedef void (*FGH_PFNGLGENBUFFERSPROC)(GLsizei n, GLuint* buffers);
typedef void (*FGH_PFNGLBINDBUFFERPROC)(GLenum target, GLuint buffer);
typedef void (*FGH_PFNGLBUFFERDATAPROC)(GLenum target, fghGLsizeiptr size, const GLvoid* data, GLenum usage);
typedef void (*FGH_PFNGLDELETEBUFFERSPROC)(GLsizei n, const GLuint* buffers);
typedef void (*FGH_PFNGLENABLEVERTEXATTRIBARRAYPROC)(GLuint index);
typedef void (*FGH_PFNGLDISABLEVERTEXATTRIBARRAYPROC)(GLuint index);
typedef void (*FGH_PFNGLVERTEXATTRIBPOINTERPROC)(GLuint index, GLint size, GLenum type, GLboolean normalized,
                                                 GLsizei stride, const GLvoid* pointer);

extern FGH_PFNGLGENBUFFERSPROC fghGenBuffers;
extern FGH_PFNGLDELETEBUFFERSPROC fghDeleteBuffers;
extern FGH_PFNGLBINDBUFFERPROC fghBindBuffer;
extern FGH_PFNGLBUFFERDATAPROC fghBufferData;
extern FGH_PFNGLENABLEVERTEXATTRIBARRAYPROC fghEnableVertexAttribArray;
extern FGH_PFNGLDISABLEVERTEXATTRIBARRAYPROC fghDisableVertexAttribArray;
extern FGH_PFNGLVERTEXATTRIBPOINTERPROC fghVertexAttribPointer;

#endif

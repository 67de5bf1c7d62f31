/* The state and messages that freeglut's shape sources expect from the rest of freeglut. */
#include "fg_gl2.h"

#include <stdarg.h>
#include <stdio.h>

SFG_Structure fgStructure = {NULL};
SFG_State fgState = {GL_TRUE, GL_FALSE};

FGH_PFNGLGENBUFFERSPROC fghGenBuffers = NULL;
FGH_PFNGLDELETEBUFFERSPROC fghDeleteBuffers = NULL;
FGH_PFNGLBINDBUFFERPROC fghBindBuffer = NULL;
FGH_PFNGLBUFFERDATAPROC fghBufferData = NULL;
FGH_PFNGLENABLEVERTEXATTRIBARRAYPROC fghEnableVertexAttribArray = NULL;
FGH_PFNGLDISABLEVERTEXATTRIBARRAYPROC fghDisableVertexAttribArray = NULL;
FGH_PFNGLVERTEXATTRIBPOINTERPROC fghVertexAttribPointer = NULL;

static void report(const char* fmt, va_list args)
{
    fputs("freeglut: ", stderr);
    vfprintf(stderr, fmt, args);
    fputc('\n', stderr);
}

void fgWarning(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    report(fmt, args);
    va_end(args);
}

/* As freeglut's own: the message, then the end of the program. */
void fgError(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    report(fmt, args);
    va_end(args);
    exit(1);
}

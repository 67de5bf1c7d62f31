// Preloaded into the program by the manual page's test: the first time OpenGL has no
// error to report, glGetError reports GL_INVALID_ENUM instead, once. The program itself
// never asks for errors, so whatever prints that error is GLUT's own error check.

#include <GL/gl.h>

#include <dlfcn.h>

extern "C" GLenum glGetError()
{
    using GetError = GLenum (*)();
    static const auto real = reinterpret_cast<GetError>(dlsym(RTLD_NEXT, "glGetError"));
    static bool injected = false;
    const GLenum error = real();
    if (error != GL_NO_ERROR || injected) {
        return error;
    }
    injected = true;
    return GL_INVALID_ENUM;
}

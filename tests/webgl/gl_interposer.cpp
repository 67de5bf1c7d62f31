/*
 * Rebuilds the primitives that pass through these GL entry points, each as a mode with its
 * vertices and normals, whether they come one call at a time or from vertex arrays. The caller
 * brackets a drawing with startLogging and stopLogging, and takes the list from the latter. The
 * current normal and the array settings are followed even with logging off, so a log begun later
 * starts from the values GL holds.
 */
#include "gl_interposer.h"

#include <GL/gl.h>
#include <dlfcn.h>

#include <cstring>

namespace {

bool logging = false;
std::vector<fixedgl::InputPrimitive> primitives;
fixedgl::Vec3 currentNormal{0.0F, 0.0F, 1.0F};
bool vertexArrayOn = false;
bool normalArrayOn = false;
const GLfloat* vertexArray = nullptr;
const GLfloat* normalArray = nullptr;

template <typename Function>
Function* next(const char* name)
{
    // RTLD_NEXT searches the libraries loaded after this binary; a plain lookup could find the
    // wrapper itself and recurse without end.
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

// The static pointer is looked up on a function's first call and kept. The macro expands to two
// statements, so it needs a braced body around it.
#define FORWARD(name, ...)                                                                                             \
    static auto* const real = next<decltype(::name)>(#name);                                                          \
    real(__VA_ARGS__)

void vertex(float x, float y, float z)
{
    // A vertex that arrives before any primitive was logged has nowhere to go, and back() on an
    // empty vector is undefined.
    if (logging && !primitives.empty()) {
        primitives.back().vertices.push_back({{x, y, z}, currentNormal});
    }
}

void element(GLint i)
{
    // The shapes' arrays are tightly packed floats, three to a vertex.
    if (normalArrayOn && normalArray != nullptr) {
        // Stored as the current normal because vertex takes it from there; element 2 copies floats
        // 6 to 8.
        std::memcpy(currentNormal.data(), normalArray + 3 * i, sizeof currentNormal);
    }
    const GLfloat* p = vertexArray + 3 * i;
    vertex(p[0], p[1], p[2]);
}

void beginPrimitive(GLenum mode)
{
    if (logging) {
        primitives.push_back({mode, {}});
    }
}

} // namespace

namespace webgltest {

void startLogging()
{
    primitives.clear();
    logging = true;
}

std::vector<fixedgl::InputPrimitive> stopLogging()
{
    logging = false;
    // Moving leaves the list's contents unspecified, which is why startLogging clears it before
    // use.
    return std::move(primitives);
}

} // namespace webgltest

extern "C" {

void glBegin(GLenum mode)
{
    beginPrimitive(mode);
    FORWARD(glBegin, mode);
}
void glEnd() { FORWARD(glEnd); }
void glNormal3f(GLfloat x, GLfloat y, GLfloat z)
{
    currentNormal = {x, y, z};
    FORWARD(glNormal3f, x, y, z);
}
void glNormal3fv(const GLfloat* v)
{
    currentNormal = {v[0], v[1], v[2]};
    FORWARD(glNormal3fv, v);
}
void glVertex3f(GLfloat x, GLfloat y, GLfloat z)
{
    vertex(x, y, z);
    FORWARD(glVertex3f, x, y, z);
}
void glVertex3fv(const GLfloat* v)
{
    vertex(v[0], v[1], v[2]);
    FORWARD(glVertex3fv, v);
}
void glEnableClientState(GLenum array)
{
    // One call names one array, so the other's setting, or both for an array of another kind, must
    // stay as it was.
    vertexArrayOn = vertexArrayOn || array == GL_VERTEX_ARRAY;
    normalArrayOn = normalArrayOn || array == GL_NORMAL_ARRAY;
    FORWARD(glEnableClientState, array);
}
void glDisableClientState(GLenum array)
{
    vertexArrayOn = vertexArrayOn && array != GL_VERTEX_ARRAY;
    normalArrayOn = normalArrayOn && array != GL_NORMAL_ARRAY;
    FORWARD(glDisableClientState, array);
}
void glVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer)
{
    // Anything but the shapes' own layout is left unlogged, and shows as a mismatch.
    vertexArray = size == 3 && type == GL_FLOAT && stride == 0 ? static_cast<const GLfloat*>(pointer) : nullptr;
    FORWARD(glVertexPointer, size, type, stride, pointer);
}
void glNormalPointer(GLenum type, GLsizei stride, const GLvoid* pointer)
{
    normalArray = type == GL_FLOAT && stride == 0 ? static_cast<const GLfloat*>(pointer) : nullptr;
    FORWARD(glNormalPointer, type, stride, pointer);
}
void glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    if (vertexArrayOn && vertexArray != nullptr) {
        beginPrimitive(mode);
        for (GLint i = 0; i < count; ++i) {
            element(first + i);
        }
    }
    FORWARD(glDrawArrays, mode, first, count);
}
void glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices)
{
    // Only 16-bit indices are decoded; with any other type the draw is passed on but not logged.
    if (vertexArrayOn && vertexArray != nullptr && type == GL_UNSIGNED_SHORT) {
        beginPrimitive(mode);
        for (GLsizei i = 0; i < count; ++i) {
            element(static_cast<const GLushort*>(indices)[i]);
        }
    }
    FORWARD(glDrawElements, mode, count, type, indices);
}

} // extern "C"

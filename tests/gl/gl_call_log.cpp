#include "gl_call_log.h"

#include <GL/freeglut.h>
#include <GL/glu.h>

#include <array>
#include <charconv>
#include <cstddef>
#include <utility>

namespace gltest {
namespace {

CallLog* recording = nullptr;

template <typename Number>
std::string shortest(Number value)
{
    std::array<char, 64> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    return {text.data(), result.ptr};
}

std::string join(const std::vector<std::string>& parts)
{
    std::string line = "(";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        line += (i == 0 ? "" : ", ") + parts[i];
    }
    return line + ")";
}

std::string floats(const float* values, std::size_t count)
{
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < count; ++i) {
        parts.push_back(shortest(values[i]));
    }
    return join(parts);
}

std::string enumName(GLenum value)
{
    struct Name {
        GLenum value;
        const char* text;
    };
    constexpr std::array<Name, 9> names{{
        {GL_LINE_LOOP, "line_loop"},
        {GL_LINES, "lines"},
        {GL_TRIANGLES, "triangles"},
        {GL_QUADS, "quads"},
        {GL_MODELVIEW, "modelview"},
        {GL_PROJECTION, "projection"},
        {GL_FILL, "fill"},
        {GL_LINE, "line"},
        {GL_POINT, "point"},
    }};
    for (const Name& name : names) {
        if (name.value == value) {
            return name.text;
        }
    }
    std::array<char, 16> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value, 16);
    return "0x" + std::string(text.data(), result.ptr);
}

std::string modelview()
{
    std::array<float, 16> m{};
    glGetFloatv(GL_MODELVIEW_MATRIX, m.data());
    // Column-major: element (row, column) is m[column * 4 + row].
    bool axisAligned = m[3] == 0 && m[7] == 0 && m[11] == 0 && m[15] == 1;
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) {
            axisAligned = axisAligned && (row == column || m[static_cast<std::size_t>(column * 4 + row)] == 0);
        }
    }
    if (!axisAligned) {
        return "matrix " + floats(m.data(), m.size());
    }
    if (m[0] == 1 && m[5] == 1 && m[10] == 1 && m[12] == 0 && m[13] == 0 && m[14] == 0) {
        return "identity";
    }
    return translateScale({m[12], m[13], m[14]}, {m[0], m[5], m[10]});
}

DrawState currentState()
{
    DrawState state{};
    glGetFloatv(GL_LINE_WIDTH, &state.lineWidth);
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, state.diffuse.data());
    state.modelview = modelview();
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &state.modelviewDepth);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    state.matrixMode = static_cast<GLenum>(mode);
    std::array<GLint, 2> polygon{};
    glGetIntegerv(GL_POLYGON_MODE, polygon.data());
    state.polygonMode = polygon[0] == polygon[1] ? static_cast<GLenum>(polygon[0]) : GL_NONE;
    state.lighting = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    return state;
}

void note(std::string line)
{
    if (recording != nullptr) {
        recording->add(std::move(line));
    }
}

// A primitive or shape: the call, then the state it is drawn with.
void noteDrawn(const std::string& call)
{
    if (recording != nullptr) {
        note(call + " | " + describe(currentState()));
    }
}

std::string arguments(std::initializer_list<double> values)
{
    return tuple(values);
}

} // namespace

CallLog::CallLog() { recording = this; }

CallLog::~CallLog() { recording = nullptr; }

int CallLog::count(const std::string& prefix) const
{
    int n = 0;
    for (const std::string& line : lines_) {
        n += static_cast<int>(line.rfind(prefix, 0) == 0);
    }
    return n;
}

std::string number(double value) { return shortest(value); }

std::string tuple(std::initializer_list<double> values)
{
    std::vector<std::string> parts;
    for (const double v : values) {
        parts.push_back(shortest(v));
    }
    return join(parts);
}

std::string floatTuple(std::initializer_list<float> values)
{
    return floats(values.begin(), values.size());
}

std::string translateScale(std::initializer_list<double> translation, std::initializer_list<double> scale)
{
    return "translate " + tuple(translation) + " scale " + tuple(scale);
}

std::string describe(const DrawState& state)
{
    return "width " + shortest(state.lineWidth) + ", colour " + floats(state.diffuse.data(), state.diffuse.size()) +
           ", modelview " + state.modelview + " depth " + shortest(static_cast<double>(state.modelviewDepth)) +
           ", mode " + enumName(state.matrixMode) + ", polygons " + enumName(state.polygonMode) +
           (state.lighting ? ", lit" : ", unlit");
}

} // namespace gltest

// The wrappers the linker puts in place of the real calls (see gl_tests' link options).
// Each notes the call while a log records, then makes the real call.

using gltest::arguments;
using gltest::note;
using gltest::noteDrawn;

extern "C" {

void __real_glClear(GLbitfield mask);
void __real_glBegin(GLenum mode);
void __real_glEnd();
void __real_glVertex3d(GLdouble x, GLdouble y, GLdouble z);
void __real_glMaterialfv(GLenum face, GLenum pname, const GLfloat* params);
void __real_glFlush();
void __real_glutSwapBuffers();
void __real_gluCylinder(GLUquadric* quad, GLdouble base, GLdouble top, GLdouble height, GLint slices, GLint stacks);

void __wrap_glClear(GLbitfield mask)
{
    note(mask == (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT) ? "clear colour+depth"
                                                              : "clear " + gltest::number(mask));
    __real_glClear(mask);
}

void __wrap_glBegin(GLenum mode)
{
    // State cannot be queried between glBegin and glEnd, so it is read first.
    noteDrawn("begin " + gltest::enumName(mode));
    __real_glBegin(mode);
}

void __wrap_glEnd()
{
    note("end");
    __real_glEnd();
}

void __wrap_glVertex3d(GLdouble x, GLdouble y, GLdouble z)
{
    note("vertex " + arguments({x, y, z}));
    __real_glVertex3d(x, y, z);
}

void __wrap_glMaterialfv(GLenum face, GLenum pname, const GLfloat* params)
{
    if (face == GL_FRONT && pname == GL_AMBIENT_AND_DIFFUSE) {
        note("material " + gltest::floats(params, 4));
    } else {
        note("material other");
    }
    __real_glMaterialfv(face, pname, params);
}

void __wrap_glFlush()
{
    note("flush");
    __real_glFlush();
}

void __wrap_glutSwapBuffers()
{
    note("swap");
    __real_glutSwapBuffers();
}

void __wrap_gluCylinder(GLUquadric* quad, GLdouble base, GLdouble top, GLdouble height, GLint slices, GLint stacks)
{
    noteDrawn("gluCylinder" + arguments({base, top, height, static_cast<double>(slices), static_cast<double>(stacks)}));
    __real_gluCylinder(quad, base, top, height, slices, stacks);
}

} // extern "C"

// GLUT's shapes, each under its own name with its arguments.
#define KELVANE_WRAP_SHAPE(name, parameters, values, ...)                                                             \
    extern "C" void __real_##name parameters;                                                                         \
    extern "C" void __wrap_##name parameters                                                                          \
    {                                                                                                                 \
        noteDrawn(#name + arguments(values));                                                                         \
        __real_##name(__VA_ARGS__);                                                                                   \
    }

#define KELVANE_ARGS(...) {__VA_ARGS__}

KELVANE_WRAP_SHAPE(glutSolidTetrahedron, (), KELVANE_ARGS())
KELVANE_WRAP_SHAPE(glutWireTetrahedron, (), KELVANE_ARGS())
KELVANE_WRAP_SHAPE(glutSolidOctahedron, (), KELVANE_ARGS())
KELVANE_WRAP_SHAPE(glutWireOctahedron, (), KELVANE_ARGS())
KELVANE_WRAP_SHAPE(glutSolidDodecahedron, (), KELVANE_ARGS())
KELVANE_WRAP_SHAPE(glutWireDodecahedron, (), KELVANE_ARGS())
KELVANE_WRAP_SHAPE(glutSolidIcosahedron, (), KELVANE_ARGS())
KELVANE_WRAP_SHAPE(glutWireIcosahedron, (), KELVANE_ARGS())
KELVANE_WRAP_SHAPE(glutSolidCube, (double size), KELVANE_ARGS(size), size)
KELVANE_WRAP_SHAPE(glutWireCube, (double size), KELVANE_ARGS(size), size)
KELVANE_WRAP_SHAPE(glutSolidTeapot, (double size), KELVANE_ARGS(size), size)
KELVANE_WRAP_SHAPE(glutWireTeapot, (double size), KELVANE_ARGS(size), size)
KELVANE_WRAP_SHAPE(glutSolidSphere, (double r, GLint slices, GLint stacks),
                   KELVANE_ARGS(r, static_cast<double>(slices), static_cast<double>(stacks)), r, slices, stacks)
KELVANE_WRAP_SHAPE(glutWireSphere, (double r, GLint slices, GLint stacks),
                   KELVANE_ARGS(r, static_cast<double>(slices), static_cast<double>(stacks)), r, slices, stacks)
KELVANE_WRAP_SHAPE(glutSolidCone, (double base, double height, GLint slices, GLint stacks),
                   KELVANE_ARGS(base, height, static_cast<double>(slices), static_cast<double>(stacks)), base, height,
                   slices, stacks)
KELVANE_WRAP_SHAPE(glutWireCone, (double base, double height, GLint slices, GLint stacks),
                   KELVANE_ARGS(base, height, static_cast<double>(slices), static_cast<double>(stacks)), base, height,
                   slices, stacks)
KELVANE_WRAP_SHAPE(glutSolidTorus, (double inner, double outer, GLint sides, GLint rings),
                   KELVANE_ARGS(inner, outer, static_cast<double>(sides), static_cast<double>(rings)), inner, outer,
                   sides, rings)
KELVANE_WRAP_SHAPE(glutWireTorus, (double inner, double outer, GLint sides, GLint rings),
                   KELVANE_ARGS(inner, outer, static_cast<double>(sides), static_cast<double>(rings)), inner, outer,
                   sides, rings)

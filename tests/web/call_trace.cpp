// The call trace (call_trace.h): one wrapper for each GL, GLU and GLUT function the
// program calls, put in front of the real one by the linker's --wrap (the list is in
// this folder's CMakeLists.txt, for the native and the web build alike).

#include "call_trace.h"

#include <GL/freeglut.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace calltrace {
namespace {

// Read by the wrappers at the time of each call. It starts true, so calls made before the first
// record still reach the real function, and stop leaves it as record last set it.
bool forwarding = true;
// Borrowed from record's caller, so that string must live until stop. While it is null, note
// returns before it builds any text.
std::string* trace = nullptr;
// Inside a GLUT shape or GLU's cylinder: the GL calls they make are theirs, not the
// program's (linked in, as in the browser, the linker would redirect them too).
int inside = 0;

// The shortest text that reads back as exactly this value: equal text, equal bits.
template <typename Number>
std::string shortest(Number value, int most)
{
    // Room for the longest text "%.17g" gives a double, such as -1.2345678901234567e-308 with its
    // 24 characters.
    char text[64];
    // Digits are added until the text reads back equal: 0.1F stops at one digit as "0.1", while a
    // third as a float needs eight, "0.33333334". Nine digits suffice for a float and seventeen
    // for a double, so the last round always succeeds.
    for (int digits = 1; digits <= most; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        // Compared in the caller's own type: 0.1 read as a double is not 0.1F widened, but
        // narrowed to float it is the same value.
        const Number back = static_cast<Number>(std::strtod(text, nullptr));
        // NaN equals nothing, itself included, so the second test ends the loop at once. Zero's
        // sign survives although 0 == -0, because printf writes "-0".
        if (back == value || value != value) {
            break;
        }
    }
    return text;
}

// The overload follows the wrapper's parameter type, so a GLfloat is written with the digits a
// float needs and not with those of its value widened to double.
std::string text(float value) { return shortest(value, 9); }
std::string text(double value) { return shortest(value, 17); }
std::string text(int value) { return std::to_string(value); }
// GLenum and GLbitfield: as GL's headers write them.
std::string text(unsigned int value)
{
    // Enough for "0x", eight hex digits and the closing zero of a 32-bit value.
    char out[16];
    std::snprintf(out, sizeof out, "0x%x", value);
    return out;
}
// A null pointer is written without quotes, so it differs from the string "null".
std::string text(const char* value) { return value == nullptr ? "null" : '"' + std::string(value) + '"'; }
// An address would change from run to run and make equal traces differ, so a fixed word takes its
// place.
std::string text(const GLUquadric* /*quadric*/) { return "quadric"; }

// GL's array parameters come without a length, so the wrapper pairs the pointer with a count
// worked out from the parameter's name. The values are read within note, while the caller's array
// still exists.
struct Floats {
    const float* values;
    int count;
};

std::string text(Floats floats)
{
    std::string out = "[";
    for (int i = 0; i < floats.count; ++i) {
        out += (i == 0 ? "" : ", ") + text(floats.values[i]);
    }
    return out + "]";
}

// A new built-in argument type needs its text overload above this template, since later overloads
// of built-in types are not found from here.
template <typename... Arguments>
void note(const char* name, const Arguments&... arguments)
{
    // A shape's wrapper calls note before it raises the count, so the shape itself gets a line and
    // what it calls in turn gets none.
    if (trace == nullptr || inside > 0) {
        return;
    }
    std::string line = name;
    line += '(';
    // The fold runs from left to right and clears this after the first argument, so commas stand
    // only between arguments: glLineWidth(2.0F) gives "glLineWidth(2)". With no arguments it does
    // nothing and the line is "glEnd()".
    bool first = true;
    ((line += (first ? "" : ", ") + text(arguments), first = false), ...);
    *trace += line + ")\n";
}

// How many floats a parameter of glMaterialfv, glLightfv and glLightModelfv holds.
int materialCount(GLenum name) { return name == GL_SHININESS ? 1 : 4; }
// The count must not exceed what GL itself reads: a caller may pass the address of a single float
// for a cutoff, and reading four would run past it.
int lightCount(GLenum name)
{
    switch (name) {
    case GL_SPOT_DIRECTION:
        return 3;
    case GL_SPOT_EXPONENT:
    case GL_SPOT_CUTOFF:
    case GL_CONSTANT_ATTENUATION:
    case GL_LINEAR_ATTENUATION:
    case GL_QUADRATIC_ATTENUATION:
        return 1;
    // Colours and the position have four values; a name not listed above is read as four as well.
    default:
        return 4;
    }
}
int lightModelCount(GLenum name) { return name == GL_LIGHT_MODEL_AMBIENT ? 4 : 1; }

// A shape's or cylinder's own calls are not noted while it draws.
struct Inside {
    // A count and not a flag, so that when one shape draws through another, the inner one's end
    // does not turn noting back on for the outer.
    Inside() { ++inside; }
    ~Inside() { --inside; }
    // A copy would lower the count on its destruction without having raised it, so copying is
    // ruled out.
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;
};

} // namespace

// Lines are appended to what the string already holds. A second call without a stop between simply
// sends later lines to the new string.
void record(std::string& into, bool forward)
{
    trace = &into;
    forwarding = forward;
}

void stop()
{
    trace = nullptr;
}

} // namespace calltrace

using calltrace::forwarding;
using calltrace::note;

// Each wrapper notes the call, then makes it (unless the trace runs without a GL).
#define KELVANE_TRACE(name, parameters, arguments, ...) \
    extern "C" void __real_##name parameters;                     \
    extern "C" void __wrap_##name parameters                       \
    {                                                              \
        note(#name __VA_OPT__(, ) __VA_ARGS__);                    \
        if (forwarding) {                                          \
            __real_##name arguments;                               \
        }                                                          \
    }

// A shape: noted, then drawn without its own calls noted.
#define KELVANE_TRACE_SHAPE(name, parameters, arguments, ...) \
    extern "C" void __real_##name parameters;                     \
    extern "C" void __wrap_##name parameters                       \
    {                                                              \
        note(#name __VA_OPT__(, ) __VA_ARGS__);                    \
        const calltrace::Inside drawing;                           \
        if (forwarding) {                                          \
            __real_##name arguments;                               \
        }                                                          \
    }

using calltrace::Floats;

// Each entry gives the name, the parameter list, the arguments for the real call and the values to
// note; the last two differ where a pointer needs its count. A clear of colour and depth is noted
// as "glClear(0x4100)". The macros return nothing, so they fit void functions only.
KELVANE_TRACE(glClear, (GLbitfield mask), (mask), mask)
KELVANE_TRACE(glClearColor, (GLclampf r, GLclampf g, GLclampf b, GLclampf a), (r, g, b, a), r, g, b, a)
KELVANE_TRACE(glBegin, (GLenum mode), (mode), mode)
KELVANE_TRACE(glEnd, (), ())
KELVANE_TRACE(glVertex3d, (GLdouble x, GLdouble y, GLdouble z), (x, y, z), x, y, z)
KELVANE_TRACE(glMaterialfv, (GLenum face, GLenum name, const GLfloat* values), (face, name, values), face, name,
              Floats{values, calltrace::materialCount(name)})
KELVANE_TRACE(glLightfv, (GLenum light, GLenum name, const GLfloat* values), (light, name, values), light, name,
              Floats{values, calltrace::lightCount(name)})
KELVANE_TRACE(glLightModelfv, (GLenum name, const GLfloat* values), (name, values), name,
              Floats{values, calltrace::lightModelCount(name)})
KELVANE_TRACE(glEnable, (GLenum capability), (capability), capability)
KELVANE_TRACE(glDisable, (GLenum capability), (capability), capability)
KELVANE_TRACE(glBlendFunc, (GLenum source, GLenum target), (source, target), source, target)
KELVANE_TRACE(glShadeModel, (GLenum mode), (mode), mode)
KELVANE_TRACE(glLineWidth, (GLfloat width), (width), width)
KELVANE_TRACE(glMatrixMode, (GLenum mode), (mode), mode)
KELVANE_TRACE(glLoadIdentity, (), ())
KELVANE_TRACE(glPushMatrix, (), ())
KELVANE_TRACE(glPopMatrix, (), ())
KELVANE_TRACE(glTranslatef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z), x, y, z)
KELVANE_TRACE(glRotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z), (angle, x, y, z), angle, x, y, z)
KELVANE_TRACE(glScalef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z), x, y, z)
KELVANE_TRACE(glOrtho, (GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f),
              (l, r, b, t, n, f), l, r, b, t, n, f)
KELVANE_TRACE(glViewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height), x, y, width,
              height)
KELVANE_TRACE(glFlush, (), ())

KELVANE_TRACE(gluPerspective, (GLdouble fovy, GLdouble aspect, GLdouble near, GLdouble far),
              (fovy, aspect, near, far), fovy, aspect, near, far)
KELVANE_TRACE(gluLookAt,
              (GLdouble ex, GLdouble ey, GLdouble ez, GLdouble cx, GLdouble cy, GLdouble cz, GLdouble ux,
               GLdouble uy, GLdouble uz),
              (ex, ey, ez, cx, cy, cz, ux, uy, uz), ex, ey, ez, cx, cy, cz, ux, uy, uz)
KELVANE_TRACE(gluQuadricDrawStyle, (GLUquadric * quadric, GLenum style), (quadric, style), quadric, style)
KELVANE_TRACE(gluQuadricNormals, (GLUquadric * quadric, GLenum normals), (quadric, normals), quadric, normals)
KELVANE_TRACE_SHAPE(gluCylinder,
                    (GLUquadric * quadric, GLdouble base, GLdouble top, GLdouble height, GLint slices, GLint stacks),
                    (quadric, base, top, height, slices, stacks), quadric, base, top, height, slices, stacks)

KELVANE_TRACE(glutInitDisplayMode, (unsigned int mode), (mode), mode)
KELVANE_TRACE(glutInitWindowSize, (int width, int height), (width, height), width, height)
KELVANE_TRACE(glutInitWindowPosition, (int x, int y), (x, y), x, y)
KELVANE_TRACE_SHAPE(glutSwapBuffers, (), ())

KELVANE_TRACE_SHAPE(glutSolidTetrahedron, (), ())
KELVANE_TRACE_SHAPE(glutWireTetrahedron, (), ())
KELVANE_TRACE_SHAPE(glutSolidOctahedron, (), ())
KELVANE_TRACE_SHAPE(glutWireOctahedron, (), ())
KELVANE_TRACE_SHAPE(glutSolidDodecahedron, (), ())
KELVANE_TRACE_SHAPE(glutWireDodecahedron, (), ())
KELVANE_TRACE_SHAPE(glutSolidIcosahedron, (), ())
KELVANE_TRACE_SHAPE(glutWireIcosahedron, (), ())
KELVANE_TRACE_SHAPE(glutSolidCube, (double size), (size), size)
KELVANE_TRACE_SHAPE(glutWireCube, (double size), (size), size)
KELVANE_TRACE_SHAPE(glutSolidTeapot, (double size), (size), size)
KELVANE_TRACE_SHAPE(glutWireTeapot, (double size), (size), size)
KELVANE_TRACE_SHAPE(glutSolidSphere, (double radius, int slices, int stacks), (radius, slices, stacks), radius,
                    slices, stacks)
KELVANE_TRACE_SHAPE(glutWireSphere, (double radius, int slices, int stacks), (radius, slices, stacks), radius,
                    slices, stacks)
KELVANE_TRACE_SHAPE(glutSolidCone, (double base, double height, int slices, int stacks),
                    (base, height, slices, stacks), base, height, slices, stacks)
KELVANE_TRACE_SHAPE(glutWireCone, (double base, double height, int slices, int stacks),
                    (base, height, slices, stacks), base, height, slices, stacks)
KELVANE_TRACE_SHAPE(glutSolidTorus, (double inner, double outer, int sides, int rings),
                    (inner, outer, sides, rings), inner, outer, sides, rings)
KELVANE_TRACE_SHAPE(glutWireTorus, (double inner, double outer, int sides, int rings),
                    (inner, outer, sides, rings), inner, outer, sides, rings)

// Set up as the program does; the window is made only when a GL is there to make it.
extern "C" void __real_glutInit(int* argc, char** argv);
// The count is noted before the real call, as glutInit may take out the options it knows and lower
// it. The argument strings stay out of the trace.
extern "C" void __wrap_glutInit(int* argc, char** argv)
{
    note("glutInit", *argc);
    if (forwarding) {
        __real_glutInit(argc, argv);
    }
}

extern "C" int __real_glutCreateWindow(const char* title);
// Written by hand because its caller needs a result, which the macros do not give.
extern "C" int __wrap_glutCreateWindow(const char* title)
{
    note("glutCreateWindow", title);
    // GLUT numbers its windows from 1, so without a GL the caller still gets an identifier that
    // looks like a first window's.
    return forwarding ? __real_glutCreateWindow(title) : 1;
}

/*
 * Keeps a text log of the OpenGL, GLU and GLUT calls a program makes, for tests to compare line by
 * line with the calls they expect. The linker sends each such call to a wrapper here, which turns
 * the arguments into text, hands the line to the log in progress and then passes the call on to
 * the real function. Calls that draw something also carry the OpenGL state they are drawn with,
 * read just before the real call. GLUT's set-up calls and exit are the exception: while a log is
 * active they are only noted, and exit becomes a C++ exception. Two plain globals steer all this,
 * the current log and a count of GLUT calls in progress, so the log and the calls belong on one
 * thread.
 */
#include "gl_call_log.h"

#include "app/callbacks.h"
#include "render/frame.h"
#include "solids/solid.h"

#include <GL/freeglut.h>
#include <GL/glu.h>

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace gltest {
namespace {

// The log that receives the lines, or null when nothing records. It is borrowed: the CallLog
// object sets it when constructed and clears it when destroyed.
CallLog* recording = nullptr;
// Inside a GLUT shape or buffer swap: the calls GLUT makes itself are not the program's.
// (On Linux the linker does not redirect them anyway; on Windows, where freeglut is linked
// in, it does.)
int insideGlut = 0;

// std::to_chars gives the fewest digits that read back to the same value of that type, whatever
// the locale, so 3.0F becomes 3 and 0.1F becomes 0.1. The type matters: the same 0.1F widened to
// double first prints as 0.10000000149011612. Negative zero prints as -0 and so differs from 0 in
// a comparison of lines.
template <typename Number>
std::string shortest(Number value)
{
    std::array<char, 64> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    return {text.data(), result.ptr};
}

// An empty list gives (), which is how shapes without arguments get their brackets.
std::string join(const std::vector<std::string>& parts)
{
    std::string line = "(";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        line += (i == 0 ? "" : ", ") + parts[i];
    }
    return line + ")";
}

// Reads exactly count floats, so the caller must know how many the array holds. Each is printed at
// float precision.
std::string floats(const float* values, std::size_t count)
{
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < count; ++i) {
        parts.push_back(shortest(values[i]));
    }
    return join(parts);
}

// Looks the value up in a fixed table and falls back to hexadecimal, so an enumeration missing
// from the table still gives a distinct line.
std::string enumName(GLenum value)
{
    struct Name {
        GLenum value;
        const char* text;
    };
    // The first row with the value wins, and OpenGL reuses small numbers: 1 is both GL_LINES and
    // GL_ONE, and 0 is GL_NONE, GL_POINTS and GL_ZERO, so those read as lines and none. The array
    // size has to be changed along with the rows: too small does not compile, too large leaves
    // trailing rows with a null text.
    constexpr std::array<Name, 34> names{{
        {GL_LINE_LOOP, "line_loop"},
        {GL_LINES, "lines"},
        {GL_TRIANGLES, "triangles"},
        {GL_QUADS, "quads"},
        {GL_MODELVIEW, "modelview"},
        {GL_PROJECTION, "projection"},
        {GL_TEXTURE, "texture"},
        {GL_FILL, "fill"},
        {GL_LINE, "line"},
        {GL_POINT, "point"},
        {GL_FRONT, "front"},
        {GL_BACK, "back"},
        {GL_FRONT_AND_BACK, "front_and_back"},
        {GL_AMBIENT, "ambient"},
        {GL_DIFFUSE, "diffuse"},
        {GL_SPECULAR, "specular"},
        {GL_POSITION, "position"},
        {GL_SHININESS, "shininess"},
        {GL_EMISSION, "emission"},
        {GL_AMBIENT_AND_DIFFUSE, "ambient_and_diffuse"},
        {GL_LIGHT_MODEL_AMBIENT, "light_model_ambient"},
        {GL_BLEND, "blend"},
        {GL_LINE_SMOOTH, "line_smooth"},
        {GL_DEPTH_TEST, "depth_test"},
        {GL_LIGHTING, "lighting"},
        {GL_LIGHT0, "light0"},
        {GL_LIGHT1, "light1"},
        {GL_LIGHT2, "light2"},
        {GL_LIGHT3, "light3"},
        {GL_SRC_ALPHA, "src_alpha"},
        {GL_ONE_MINUS_SRC_ALPHA, "one_minus_src_alpha"},
        {GL_FLAT, "flat"},
        {GL_SMOOTH, "smooth"},
        {GL_NONE, "none"},
    }};
    for (const Name& name : names) {
        if (name.value == value) {
            return name.text;
        }
    }
    // Hexadecimal without padding, so GL_TRIANGLE_STRIP, which is 5, becomes 0x5. A 32-bit value
    // needs at most 8 digits.
    std::array<char, 16> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value, 16);
    return "0x" + std::string(text.data(), result.ptr);
}

// Puts the current modelview matrix into words: identity, a translation with a scale, or all 16
// numbers when it is neither. The comparisons with 0 and 1 are exact, so a rotation that leaves
// even a tiny off-diagonal remainder is printed as a full matrix.
std::string modelview()
{
    std::array<float, 16> m{};
    glGetFloatv(GL_MODELVIEW_MATRIX, m.data());
    // Column-major: element (row, column) is m[column * 4 + row].
    bool axisAligned = m[3] == 0 && m[7] == 0 && m[11] == 0 && m[15] == 1;
    // Off the diagonal, the upper 3 by 3 part must be zero, or the matrix rotates or shears. Row 1
    // of column 2, for example, is m[9].
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) {
            axisAligned = axisAligned && (row == column || m[static_cast<std::size_t>(column * 4 + row)] == 0);
        }
    }
    if (!axisAligned) {
        return "matrix " + floats(m.data(), m.size());
    }
    // Identity gets a word of its own, so it never appears as a translation by 0 with scale 1.
    // Expected lines have to use that word too.
    if (m[0] == 1 && m[5] == 1 && m[10] == 1 && m[12] == 0 && m[13] == 0 && m[14] == 0) {
        return "identity";
    }
    // Column 3 holds the translation and the diagonal the scale. A body at (-6, 2, 4) with centre
    // offset -1.5 along z, unrotated and unscaled, has m[12] to m[14] equal to -6, 2 and 2.5,
    // giving translate (-6, 2, 2.5) scale (1, 1, 1).
    return translateScale({m[12], m[13], m[14]}, {m[0], m[5], m[10]});
}

// Asks OpenGL itself and not the lines noted so far, so state set before the log began is seen as
// well. It must not run between glBegin and glEnd, where these queries are errors.
DrawState currentState()
{
    DrawState state{};
    glGetFloatv(GL_LINE_WIDTH, &state.lineWidth);
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, state.diffuse.data());
    state.modelview = modelview();
    // The depth is 1 with nothing pushed, and 2 for a shape drawn inside one push and pop.
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &state.modelviewDepth);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    state.matrixMode = static_cast<GLenum>(mode);
    std::array<GLint, 2> polygon{};
    glGetIntegerv(GL_POLYGON_MODE, polygon.data());
    // OpenGL returns the front and the back mode. If they differ there is no single answer, and
    // GL_NONE marks that.
    state.polygonMode = polygon[0] == polygon[1] ? static_cast<GLenum>(polygon[0]) : GL_NONE;
    state.lighting = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    return state;
}

// Every line goes through here. It is dropped when no log is active or when the call comes from
// inside GLUT, so wrappers can call this without checking first.
void note(std::string line)
{
    if (recording != nullptr && insideGlut == 0) {
        recording->add(std::move(line));
    }
}

// A primitive or shape: the call, then the state it is drawn with.
void noteDrawn(const std::string& call)
{
    if (recording != nullptr && insideGlut == 0) {
        note(call + " | " + describe(currentState()));
    }
}

// For arguments OpenGL takes as doubles. A braced list does not accept an int variable as a
// double, which is why callers cast slice and stack counts.
std::string arguments(std::initializer_list<double> values)
{
    return tuple(values);
}

// The quadric and GLU's enumerations, by name.
std::string quadricName(const GLUquadric* quad)
{
    return quad == cylinderQuadric ? "cylinderQuadric" : "another quadric";
}

// GLU numbers its own enumerations apart from OpenGL's, so they need this separate table. An
// unknown value is given in decimal.
std::string gluName(GLenum value)
{
    switch (value) {
    case GLU_LINE:
        return "line";
    case GLU_FILL:
        return "fill";
    case GLU_POINT:
        return "point";
    case GLU_SILHOUETTE:
        return "silhouette";
    case GLU_SMOOTH:
        return "smooth";
    case GLU_FLAT:
        return "flat";
    case GLU_NONE:
        return "none";
    default:
        return number(value);
    }
}

// The program's callbacks by name; anything else is a function the program does not have.
template <typename Function>
std::string callbackName(Function* function)
{
    struct Known {
        Function* function;
        const char* name;
    };
    // onPointer is overloaded, and the type of each pointer picks the overload that is meant.
    constexpr void (*mouse)(int, int, int, int) = onPointer;
    constexpr void (*motion)(int, int) = onPointer;
    std::vector<Known> known;
    // Only the branch for this callback type is compiled. With an ordinary if, the other branches
    // would have to convert functions of the wrong type and would not compile. A type that matches
    // no branch leaves the list empty.
    if constexpr (std::is_same_v<Function, void()>) {
        known = {{drawFrame, "drawFrame"}, {onIdle, "onIdle"}};
    } else if constexpr (std::is_same_v<Function, void(int, int)>) {
        // Reshape and motion callbacks have the same type, so both functions are listed and one
        // registered in the other's place shows up by name.
        known = {{onReshape, "onReshape"}, {motion, "onPointer"}};
    } else if constexpr (std::is_same_v<Function, void(unsigned char, int, int)>) {
        known = {{onKeyboard, "onKeyboard"}};
    } else if constexpr (std::is_same_v<Function, void(int, int, int, int)>) {
        known = {{mouse, "onPointer"}};
    }
    for (const Known& k : known) {
        if (k.function == function) {
            return k.name;
        }
    }
    // A null callback is told apart from an unknown one, since null is how GLUT is asked to drop a
    // callback.
    return function == nullptr ? "null" : "another function";
}

// The GLUT set-up and exit are not made while a log records (see gl_call_log.h).
bool intercepting() { return recording != nullptr; }

// Counts a call into GLUT as long as it lasts.
class InGlut {
public:
    // A count and not a flag, so that a GLUT call made within another does not switch noting back
    // on when the inner one ends.
    InGlut() { ++insideGlut; }
    ~InGlut() { --insideGlut; }
    // A copy would lower the count on destruction without having raised it.
    InGlut(const InGlut&) = delete;
    InGlut& operator=(const InGlut&) = delete;
};

} // namespace

// Recording starts with the object's construction and lasts for its lifetime.
CallLog::CallLog() { recording = this; }

// This clears the pointer and does not bring back an earlier log, so logs must follow one another
// and not nest.
CallLog::~CallLog() { recording = nullptr; }

// Counts the lines that begin with the prefix. Searching backwards from position 0 can match only
// at the start of the line. The prefix clear also counts clearColor lines, and an empty prefix
// counts every line.
int CallLog::count(const std::string& prefix) const
{
    int n = 0;
    for (const std::string& line : lines_) {
        n += static_cast<int>(line.rfind(prefix, 0) == 0);
    }
    return n;
}

// Integers passed here become doubles, which hold every 32-bit value exactly, so 640 prints as
// 640.
std::string number(double value) { return shortest(value); }

// Gives the address itself in hexadecimal, so two lines agree only if they were handed the same
// object.
std::string pointer(const void* address)
{
    std::array<char, 24> text{};
    const auto result =
        std::to_chars(text.data(), text.data() + text.size(), reinterpret_cast<std::uintptr_t>(address), 16);
    return "0x" + std::string(text.data(), result.ptr);
}

std::string tuple(std::initializer_list<double> values)
{
    std::vector<std::string> parts;
    for (const double v : values) {
        parts.push_back(shortest(v));
    }
    return join(parts);
}

// Keeps float precision, unlike tuple: 0.1F gives (0.1) here. Expected lines for float calls need
// this form.
std::string floatTuple(std::initializer_list<float> values)
{
    return floats(values.begin(), values.size());
}

// Used both for the matrix read from OpenGL and for the expected text, so the two cannot drift
// apart in wording. Values are printed as doubles, so an expected value that is not exact in
// binary must start from the same float.
std::string translateScale(std::initializer_list<double> translation, std::initializer_list<double> scale)
{
    return "translate " + tuple(translation) + " scale " + tuple(scale);
}

// Builds the part after the bar of a drawing line, for example: width 3, colour (1, 1, 0, 1),
// modelview identity depth 1, mode modelview, polygons fill, lit. Expected states go through the
// same function, so a change of wording here alters both sides.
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
using gltest::floats;
using gltest::intercepting;
using gltest::note;
using gltest::noteDrawn;
using gltest::number;

namespace {

std::string name(GLenum value) { return gltest::enumName(value); }

std::string floatArguments(std::initializer_list<float> values) { return gltest::floatTuple(values); }

std::string integerArguments(std::initializer_list<int> values)
{
    std::string line = "(";
    for (const int v : values) {
        // The line already holds the opening bracket, so a size above 1 means a value has been
        // added and a comma is due.
        line += (line.size() > 1 ? ", " : "") + number(v);
    }
    return line + ")";
}

// How many values a material or light parameter takes.
std::size_t valueCount(GLenum pname)
{
    // The count decides how far the caller's array is read. Shininess comes as a single float, so
    // reading four would run past it.
    switch (pname) {
    case GL_SHININESS:
    case GL_SPOT_EXPONENT:
    case GL_SPOT_CUTOFF:
    case GL_CONSTANT_ATTENUATION:
    case GL_LINEAR_ATTENUATION:
    case GL_QUADRATIC_ATTENUATION:
        return 1;
    case GL_SPOT_DIRECTION:
        return 3;
    default:
        return 4;
    }
}

} // namespace

// On Windows the program reaches OpenGL through opengl32.dll's import table: its objects
// call through the pointers __imp_glX, which the linker's --wrap points at a pointer
// here instead (gl_tests' link options); GLU, GLUT (linked in) and exit are plain
// symbols there too.
#ifdef _WIN32
#define KELVANE_GL_REAL_DECLARATION(name) extern decltype(&::name) __real___imp_##name;
// Here the real entry is a pointer variable, so it is dereferenced before the call. The wrappers
// use this macro and need not know the platform.
#define KELVANE_GL_REAL(name) (*__real___imp_##name)
// The first line declares the pointer with C linkage, the second defines it and aims it at the
// wrapper. The wrapper must therefore be declared before this macro is used.
#define KELVANE_GL_ENTRY(name)                                                                                        \
    extern "C" decltype(&::name) __wrap___imp_##name;                                                                 \
    decltype(&::name) __wrap___imp_##name = __wrap_##name;
#else
// Taking the type from the OpenGL header keeps the declaration in step with the real function
// without writing out its parameters.
#define KELVANE_GL_REAL_DECLARATION(name) decltype(::name) __real_##name;
#define KELVANE_GL_REAL(name) __real_##name
// Empty, because here the linker redirects calls straight to the wrapper functions and no pointer
// is needed.
#define KELVANE_GL_ENTRY(name)
#endif

extern "C" {

// --- OpenGL ---

KELVANE_GL_REAL_DECLARATION(glClear)
KELVANE_GL_REAL_DECLARATION(glClearColor)
KELVANE_GL_REAL_DECLARATION(glBegin)
KELVANE_GL_REAL_DECLARATION(glEnd)
KELVANE_GL_REAL_DECLARATION(glVertex3d)
KELVANE_GL_REAL_DECLARATION(glMaterialfv)
KELVANE_GL_REAL_DECLARATION(glLightfv)
KELVANE_GL_REAL_DECLARATION(glLightModelfv)
KELVANE_GL_REAL_DECLARATION(glEnable)
KELVANE_GL_REAL_DECLARATION(glDisable)
KELVANE_GL_REAL_DECLARATION(glBlendFunc)
KELVANE_GL_REAL_DECLARATION(glShadeModel)
KELVANE_GL_REAL_DECLARATION(glLineWidth)
KELVANE_GL_REAL_DECLARATION(glMatrixMode)
KELVANE_GL_REAL_DECLARATION(glLoadIdentity)
KELVANE_GL_REAL_DECLARATION(glPushMatrix)
KELVANE_GL_REAL_DECLARATION(glPopMatrix)
KELVANE_GL_REAL_DECLARATION(glTranslatef)
KELVANE_GL_REAL_DECLARATION(glRotatef)
KELVANE_GL_REAL_DECLARATION(glScalef)
KELVANE_GL_REAL_DECLARATION(glOrtho)
KELVANE_GL_REAL_DECLARATION(glViewport)
KELVANE_GL_REAL_DECLARATION(glFlush)

void __wrap_glClear(GLbitfield mask)
{
    // Only exactly these two bits get the words. Clearing the colour buffer alone gives clear
    // 16384, the mask in decimal.
    note(mask == (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT) ? "clear colour+depth" : "clear " + number(mask));
    KELVANE_GL_REAL(glClear)(mask);
}

void __wrap_glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha)
{
    note("clearColor " + floatArguments({red, green, blue, alpha}));
    KELVANE_GL_REAL(glClearColor)(red, green, blue, alpha);
}

void __wrap_glBegin(GLenum mode)
{
    // State cannot be queried between glBegin and glEnd, so it is read first.
    noteDrawn("begin " + name(mode));
    KELVANE_GL_REAL(glBegin)(mode);
}

void __wrap_glEnd()
{
    // Noted without state: the primitive is still open at this point, so a query would be an
    // error.
    note("end");
    KELVANE_GL_REAL(glEnd)();
}

void __wrap_glVertex3d(GLdouble x, GLdouble y, GLdouble z)
{
    // Vertices lie between glBegin and glEnd, so they too carry no state. The state on the begin
    // line holds for the whole primitive unless a later line changes it.
    note("vertex " + arguments({x, y, z}));
    KELVANE_GL_REAL(glVertex3d)(x, y, z);
}

void __wrap_glMaterialfv(GLenum face, GLenum pname, const GLfloat* params)
{
    // The colour of every drawing, the one material call a frame makes, in short.
    if (face == GL_FRONT && pname == GL_AMBIENT_AND_DIFFUSE) {
        // Yellow, for example, gives material (1, 1, 0, 1), with neither face nor parameter named.
        note("material " + floats(params, 4));
    } else {
        // Other faces and parameters are spelled out, so they cannot be mistaken for the short
        // form.
        note("material " + name(face) + " " + name(pname) + " " + floats(params, valueCount(pname)));
    }
    KELVANE_GL_REAL(glMaterialfv)(face, pname, params);
}

void __wrap_glLightfv(GLenum light, GLenum pname, const GLfloat* params)
{
    note("light " + name(light) + " " + name(pname) + " " + floats(params, valueCount(pname)));
    KELVANE_GL_REAL(glLightfv)(light, pname, params);
}

void __wrap_glLightModelfv(GLenum pname, const GLfloat* params)
{
    // Four floats are read whatever the parameter, as GL_LIGHT_MODEL_AMBIENT supplies, so params
    // must point to at least four.
    note("lightModel " + name(pname) + " " + floats(params, 4));
    KELVANE_GL_REAL(glLightModelfv)(pname, params);
}

void __wrap_glEnable(GLenum cap)
{
    note("enable " + name(cap));
    KELVANE_GL_REAL(glEnable)(cap);
}

void __wrap_glDisable(GLenum cap)
{
    note("disable " + name(cap));
    KELVANE_GL_REAL(glDisable)(cap);
}

void __wrap_glBlendFunc(GLenum sfactor, GLenum dfactor)
{
    note("blendFunc " + name(sfactor) + " " + name(dfactor));
    KELVANE_GL_REAL(glBlendFunc)(sfactor, dfactor);
}

void __wrap_glShadeModel(GLenum mode)
{
    note("shadeModel " + name(mode));
    KELVANE_GL_REAL(glShadeModel)(mode);
}

void __wrap_glLineWidth(GLfloat width)
{
    note("lineWidth " + floatArguments({width}));
    KELVANE_GL_REAL(glLineWidth)(width);
}

void __wrap_glMatrixMode(GLenum mode)
{
    note("matrixMode " + name(mode));
    KELVANE_GL_REAL(glMatrixMode)(mode);
}

void __wrap_glLoadIdentity()
{
    note("loadIdentity");
    KELVANE_GL_REAL(glLoadIdentity)();
}

void __wrap_glPushMatrix()
{
    // The deeper stack shows up as the depth in the next drawing line, because the state is read
    // afresh for each one.
    note("push");
    KELVANE_GL_REAL(glPushMatrix)();
}

void __wrap_glPopMatrix()
{
    note("pop");
    KELVANE_GL_REAL(glPopMatrix)();
}

void __wrap_glTranslatef(GLfloat x, GLfloat y, GLfloat z)
{
    note("translatef " + floatArguments({x, y, z}));
    KELVANE_GL_REAL(glTranslatef)(x, y, z);
}

void __wrap_glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z)
{
    note("rotatef " + floatArguments({angle, x, y, z}));
    KELVANE_GL_REAL(glRotatef)(angle, x, y, z);
}

void __wrap_glScalef(GLfloat x, GLfloat y, GLfloat z)
{
    note("scalef " + floatArguments({x, y, z}));
    KELVANE_GL_REAL(glScalef)(x, y, z);
}

void __wrap_glOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar)
{
    // The GL calls that take a space before their bracket use a short name; this one keeps its
    // full name and has no space, like the GLU lines. Comparison is by text, so expected lines
    // must follow suit.
    note("glOrtho" + arguments({left, right, bottom, top, zNear, zFar}));
    KELVANE_GL_REAL(glOrtho)(left, right, bottom, top, zNear, zFar);
}

void __wrap_glViewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    note("viewport " + integerArguments({x, y, width, height}));
    KELVANE_GL_REAL(glViewport)(x, y, width, height);
}

void __wrap_glFlush()
{
    note("flush");
    KELVANE_GL_REAL(glFlush)();
}

} // extern "C"

// These come after the wrappers because each pointer is initialised with its wrapper's address.
KELVANE_GL_ENTRY(glClear)
KELVANE_GL_ENTRY(glClearColor)
KELVANE_GL_ENTRY(glBegin)
KELVANE_GL_ENTRY(glEnd)
KELVANE_GL_ENTRY(glVertex3d)
KELVANE_GL_ENTRY(glMaterialfv)
KELVANE_GL_ENTRY(glLightfv)
KELVANE_GL_ENTRY(glLightModelfv)
KELVANE_GL_ENTRY(glEnable)
KELVANE_GL_ENTRY(glDisable)
KELVANE_GL_ENTRY(glBlendFunc)
KELVANE_GL_ENTRY(glShadeModel)
KELVANE_GL_ENTRY(glLineWidth)
KELVANE_GL_ENTRY(glMatrixMode)
KELVANE_GL_ENTRY(glLoadIdentity)
KELVANE_GL_ENTRY(glPushMatrix)
KELVANE_GL_ENTRY(glPopMatrix)
KELVANE_GL_ENTRY(glTranslatef)
KELVANE_GL_ENTRY(glRotatef)
KELVANE_GL_ENTRY(glScalef)
KELVANE_GL_ENTRY(glOrtho)
KELVANE_GL_ENTRY(glViewport)
KELVANE_GL_ENTRY(glFlush)

extern "C" {

// --- GLU ---

void __real_gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar);
// The GLU and GLUT declarations are written out by hand. C linkage carries no parameter types, so
// the linker would not notice a signature that differs from the library's.
void __real_gluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY,
                      GLdouble centerZ, GLdouble upX, GLdouble upY, GLdouble upZ);
void __real_gluQuadricDrawStyle(GLUquadric* quad, GLenum draw);
void __real_gluQuadricNormals(GLUquadric* quad, GLenum normal);
void __real_gluCylinder(GLUquadric* quad, GLdouble base, GLdouble top, GLdouble height, GLint slices, GLint stacks);

void __wrap_gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar)
{
    note("gluPerspective" + arguments({fovy, aspect, zNear, zFar}));
    __real_gluPerspective(fovy, aspect, zNear, zFar);
}

void __wrap_gluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY,
                      GLdouble centerZ, GLdouble upX, GLdouble upY, GLdouble upZ)
{
    note("gluLookAt" + arguments({eyeX, eyeY, eyeZ, centerX, centerY, centerZ, upX, upY, upZ}));
    __real_gluLookAt(eyeX, eyeY, eyeZ, centerX, centerY, centerZ, upX, upY, upZ);
}

void __wrap_gluQuadricDrawStyle(GLUquadric* quad, GLenum draw)
{
    note("gluQuadricDrawStyle(" + gltest::quadricName(quad) + ", " + gltest::gluName(draw) + ")");
    __real_gluQuadricDrawStyle(quad, draw);
}

void __wrap_gluQuadricNormals(GLUquadric* quad, GLenum normal)
{
    note("gluQuadricNormals(" + gltest::quadricName(quad) + ", " + gltest::gluName(normal) + ")");
    __real_gluQuadricNormals(quad, normal);
}

void __wrap_gluCylinder(GLUquadric* quad, GLdouble base, GLdouble top, GLdouble height, GLint slices, GLint stacks)
{
    // The quadric is named apart from the numbers so that the shape line keeps the
    // form of GLUT's shapes.
    const std::string which = quad == cylinderQuadric ? "" : " on " + gltest::quadricName(quad);
    // The state is read before GLU draws, so it is what the cylinder starts with. The quadric is
    // mentioned only when it is not the program's own.
    noteDrawn("gluCylinder" + arguments({base, top, height, static_cast<double>(slices), static_cast<double>(stacks)}) +
              which);
    __real_gluCylinder(quad, base, top, height, slices, stacks);
}

// --- GLUT: the window set-up, noted and not made while a log records ---

#ifdef _WIN32
// freeglut's headers turn glutInit and glutCreateWindow into these, handing over exit.
using ExitFunction = void(int);
void __real___glutInitWithExit(int* argcp, char** argv, ExitFunction* exitFunction);
int __real___glutCreateWindowWithExit(const char* title, ExitFunction* exitFunction);
#else
void __real_glutInit(int* argcp, char** argv);
int __real_glutCreateWindow(const char* title);
#endif
void __real_glutInitDisplayMode(unsigned int mode);
void __real_glutInitWindowSize(int width, int height);
void __real_glutInitWindowPosition(int x, int y);
using NoArguments = void();
using Size = void(int, int);
using Key = void(unsigned char, int, int);
using Button = void(int, int, int, int);
void __real_glutDisplayFunc(NoArguments* callback);
void __real_glutReshapeFunc(Size* callback);
void __real_glutKeyboardFunc(Key* callback);
void __real_glutMouseFunc(Button* callback);
void __real_glutMotionFunc(Size* callback);
void __real_glutIdleFunc(NoArguments* callback);
void __real_glutMainLoop();
void __real_glutSwapBuffers();
// The attribute is repeated here because the wrapper promises not to return and relies on this
// call for one of its two paths.
[[noreturn]] void __real_exit(int status);

namespace {

std::string initLine(const int* argcp, char** argv)
{
    // argc is read through the pointer, which must not be null. argv is logged as an address, so a
    // test can check that the very same array was handed on.
    return "glutInit(argc " + number(*argcp) + ", argv " + gltest::pointer(argv) + ")";
}

std::string createWindowLine(const char* title)
{
    // A std::string must not be built from a null pointer, so a null title is replaced by a text.
    return "glutCreateWindow(\"" + std::string(title == nullptr ? "(null)" : title) + "\")";
}

} // namespace

#ifdef _WIN32
namespace {

// Where GLUT takes the function that ends the process, it must be the C library's exit.
std::string withExit(std::string line, ExitFunction* exitFunction)
{
    // The expected exit adds nothing, which keeps the line the same as on other platforms. Any
    // other function lengthens it and so breaks the comparison.
    if (exitFunction != &exit) {
        line += " with another exit function";
    }
    return line;
}

} // namespace

void __wrap___glutInitWithExit(int* argcp, char** argv, ExitFunction* exitFunction)
{
    if (!intercepting()) {
        __real___glutInitWithExit(argcp, argv, exitFunction);
        return;
    }
    note(withExit(initLine(argcp, argv), exitFunction));
}

int __wrap___glutCreateWindowWithExit(const char* title, ExitFunction* exitFunction)
{
    if (!intercepting()) {
        return __real___glutCreateWindowWithExit(title, exitFunction);
    }
    note(withExit(createWindowLine(title), exitFunction));
    // No window is created while recording, so the caller gets the number of the current one and
    // can carry on with it.
    return glutGetWindow();
}
#else
void __wrap_glutInit(int* argcp, char** argv)
{
    // With no log active the call goes through unchanged, which lets a test program open its real
    // window by the same function.
    if (!intercepting()) {
        __real_glutInit(argcp, argv);
        return;
    }
    note(initLine(argcp, argv));
}

int __wrap_glutCreateWindow(const char* title)
{
    if (!intercepting()) {
        return __real_glutCreateWindow(title);
    }
    note(createWindowLine(title));
    return glutGetWindow();
}
#endif

void __wrap_glutInitDisplayMode(unsigned int mode)
{
    if (!intercepting()) {
        __real_glutInitDisplayMode(mode);
        return;
    }
    note("glutInitDisplayMode(" + number(mode) + ")");
}

void __wrap_glutInitWindowSize(int width, int height)
{
    if (!intercepting()) {
        __real_glutInitWindowSize(width, height);
        return;
    }
    note("glutInitWindowSize" + integerArguments({width, height}));
}

void __wrap_glutInitWindowPosition(int x, int y)
{
    if (!intercepting()) {
        __real_glutInitWindowPosition(x, y);
        return;
    }
    note("glutInitWindowPosition" + integerArguments({x, y}));
}

// Writes one wrapper for each registration function. While a log records, the callback is only
// named and not registered, so the window keeps the callbacks it had. The type parameter selects
// the list of known names in callbackName.
#define KELVANE_WRAP_REGISTRATION(function, type)                                                                     \
    void __wrap_##function(type* callback)                                                                            \
    {                                                                                                                 \
        if (!intercepting()) {                                                                                        \
            __real_##function(callback);                                                                              \
            return;                                                                                                   \
        }                                                                                                             \
        note(#function "(" + gltest::callbackName(callback) + ")");                                                   \
    }

KELVANE_WRAP_REGISTRATION(glutDisplayFunc, NoArguments)
KELVANE_WRAP_REGISTRATION(glutReshapeFunc, Size)
KELVANE_WRAP_REGISTRATION(glutKeyboardFunc, Key)
KELVANE_WRAP_REGISTRATION(glutMouseFunc, Button)
KELVANE_WRAP_REGISTRATION(glutMotionFunc, Size)
KELVANE_WRAP_REGISTRATION(glutIdleFunc, NoArguments)

void __wrap_glutMainLoop()
{
    // The real loop would not come back to the test, so while recording this returns at once and
    // the caller runs on past it.
    if (!intercepting()) {
        __real_glutMainLoop();
        return;
    }
    note("glutMainLoop()");
}

void __wrap_glutSwapBuffers()
{
    // The line has to be noted before the guard below is created, because the guard silences
    // everything until it is destroyed.
    note("swap");
    const gltest::InGlut inside;
    __real_glutSwapBuffers();
}

[[noreturn]] void __wrap_exit(int status)
{
    if (!intercepting()) {
        __real_exit(status);
    }
    note("exit(" + number(status) + ")");
    // Throwing ends the program's code at this point without ending the test process, and still
    // keeps the promise not to return. The test has to catch ProgramExit, which carries the
    // status.
    throw gltest::ProgramExit{status};
}

} // extern "C"

// GLUT's shapes, each under its own name with its arguments.
#define KELVANE_WRAP_SHAPE(name, parameters, values, ...)                                                             \
    extern "C" void __real_##name parameters;                                                                         \
    extern "C" void __wrap_##name parameters                                                                          \
    {                                                                                                                 \
        noteDrawn(#name + arguments(values));                                                                         \
        const gltest::InGlut inside;                                                                                  \
        __real_##name(__VA_ARGS__);                                                                                   \
    }
// Lets a braced list travel as one macro argument. Commas inside bare braces would split it, while
// those inside these brackets do not.
#define KELVANE_ARGS(...) {__VA_ARGS__}

// Each use gives the parameter list, the values to log and then the arguments to pass on. The last
// two must be kept in the same order by hand. A shape without arguments leaves both empty and is
// logged with ().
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

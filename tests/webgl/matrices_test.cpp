// The layer's matrices against Mesa's, bit for bit: the same calls on both, then every
// element of both stacks' top matrices read back with glGetDoublev. The two share their
// whole history (no case resets either), as the kind flags that pick the reference's
// products survive a glLoadIdentity.

#include "apis.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using webgltest::Api;
using Sequence = std::function<void(const Api&)>;

// The name's first word, up to the colon, is the group that expectSameMatrices selects by; the
// calls are run once for each implementation.
struct Case {
    std::string name;
    Sequence calls;
};

void startProjection(const Api& gl)
{
    gl.glMatrixMode(GL_PROJECTION);
    gl.glLoadIdentity();
}

// The program's camera: below the box, looking at its centre with +z up.
void perspectiveCamera(const Api& gl, double zoom, double aspect)
{
    startProjection(gl);
    gl.gluPerspective(45.0 * zoom, aspect, 0.1, 84.85281374238571);
    // The view is multiplied onto the projection matrix, which is still selected. The eye's small
    // step along y matters: looking straight along z with z as up, the cross product that gives
    // the sideways axis would be zero.
    gl.gluLookAt(0.0, -0.75, -55.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0);
}

void orthographicCamera(const Api& gl, double zoom)
{
    startProjection(gl);
    // Zoom scales the sides but not the depth: 0.8 gives -16 to 16 by -12 to 12, still from -50 to
    // 50.
    gl.glOrtho(-20.0 * zoom, 20.0 * zoom, -15.0 * zoom, 15.0 * zoom, -50.0, 50.0);
}

// A drawing, where the reference looks at its matrices' kinds again.
void draw(const Api& gl)
{
    gl.glBegin(GL_POINTS);
    gl.glVertex3f(0.0F, 0.0F, 0.0F);
    gl.glEnd();
}

struct Body {
    std::array<float, 3> position;
    float angle;
    std::array<float, 3> axis;
    std::array<float, 3> scale;
    std::array<float, 3> offset;
};

// A body placed as the program places it, drawn, and its matrix left on the stack.
void placeBody(const Api& gl, const Body& b)
{
    // GL applies the last transformation to a vertex first, so the offset comes before the scale,
    // the turn and the position. No pop follows the push, so these cases deepen the modelview
    // stack one by one; once it is full the push is an error, which is compared like any other.
    gl.glMatrixMode(GL_MODELVIEW);
    gl.glLoadIdentity();
    gl.glPushMatrix();
    gl.glTranslatef(b.position[0], b.position[1], b.position[2]);
    gl.glRotatef(b.angle, b.axis[0], b.axis[1], b.axis[2]);
    gl.glScalef(b.scale[0], b.scale[1], b.scale[2]);
    gl.glTranslatef(b.offset[0], b.offset[1], b.offset[2]);
    draw(gl);
}

std::vector<Body> randomBodies()
{
    // A fixed seed repeats the same bodies in each run of a build. They are stored before any case
    // runs, so both implementations are given the same numbers.
    std::mt19937 random(2003);
    std::uniform_real_distribution<float> unit(-1.0F, 1.0F);
    std::vector<Body> bodies;
    for (int i = 0; i < 40; ++i) {
        // Lies between 0.2 and 2.2, so no axis is flattened to zero.
        const float s = 0.2F + std::fabs(unit(random)) * 2.0F;
        // Every fourth body is scaled alike on each axis, as the dodecahedron is.
        const std::array<float, 3> scale =
            i % 4 == 0 ? std::array<float, 3>{s, s, s}
                       : std::array<float, 3>{s, 0.2F + std::fabs(unit(random)) * 2.0F, 0.5F + std::fabs(unit(random))};
        // Braces evaluate their items from left to right, so the random draws happen in the order
        // written; arguments of an ordinary call would have no fixed order. The angle reaches two
        // full turns either way.
        bodies.push_back({{unit(random) * 20.0F, unit(random) * 15.0F, unit(random) * 50.0F},
                          unit(random) * 720.0F,
                          {unit(random), unit(random), unit(random)},
                          scale,
                          {0.0F, 0.0F, unit(random) * 1.5F}});
    }
    return bodies;
}

// The order of the table is part of the test: cases inherit the matrices and stack depth that
// earlier ones left, so moving or adding one changes where the later ones start.
std::vector<Case> cases()
{
    std::vector<Case> all;
    // Some zooms are repeated steps of 0.8 or of 1.25, and the last two are extremes. Each of the
    // eight gives four perspective cases and one orthographic, 40 in all.
    for (double zoom : {1.0, 0.8, 0.64, 0.512, 1.25, 1.5625, 3.0517578125e-5, 40.0}) {
        for (double aspect : {4.0 / 3.0, 1.0, 0.25, 16.0 / 9.0}) {
            all.push_back({"camera: perspective zoom " + std::to_string(zoom) + " aspect " + std::to_string(aspect),
                           [=](const Api& gl) { perspectiveCamera(gl, zoom, aspect); }});
        }
        all.push_back({"camera: orthographic zoom " + std::to_string(zoom), [=](const Api& gl) { orthographicCamera(gl, zoom); }});
    }
    const std::vector<Body> bodies = randomBodies();
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        // The body is copied into the closure, since the vector is gone by the time the case runs.
        all.push_back({"body: " + std::to_string(i), [b = bodies[i]](const Api& gl) { placeBody(gl, b); }});
    }
    // Rotations about the coordinate axes, either way, take the reference's own path.
    const std::array<std::array<float, 3>, 8> axes{{{1, 0, 0}, {-1, 0, 0}, {0, 2, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -3}, {0, 0, 0}, {1e-5F, 0, 0}}};
    // Eight axes at four angles give 32 cases. Among them are axes not of unit length, one of no
    // length at all and one very short.
    for (const auto& axis : axes) {
        for (float angle : {0.0F, 90.0F, 33.5F, -180.0F}) {
            all.push_back({"rotation: " + std::to_string(angle) + " about " + std::to_string(axis[0]) + "," +
                               std::to_string(axis[1]) + "," + std::to_string(axis[2]),
                           [=](const Api& gl) {
                               // A start with a turn about a slanted axis and three different
                               // scales fills the upper 3 x 3 with nonzero values, so the rotation
                               // that follows has every column to mix.
                               placeBody(gl, {{1.5F, -2.0F, 3.0F}, 10.0F, {0.0F, 1.0F, 1.0F}, {1, 2, 3}, {0, 0, 0}});
                               gl.glRotatef(angle, axis[0], axis[1], axis[2]);
                           }});
        }
    }
    // Where the reference multiplies in full rather than as affine transforms, a sum of
    // zeros comes out +0 instead of -0: after a mirror, a turn of 225 degrees about x
    // gives element (0, 1) as -1 x +0 + 0 x c + 0 x s, all -0, plus 0 x 0 in full. The
    // kind of matrix that decides it outlives glLoadIdentity and is worked out anew
    // from the values when the matrix is pushed or drawn with.
    const auto mirrorAndTurn = [](const Api& gl) {
        gl.glScalef(-1.0F, 1.0F, 1.0F);
        gl.glRotatef(225.0F, 1.0F, 0.0F, 0.0F);
    };
    // Column by column, so 2, 3, 4 are the shift. Passed as sixteen plain numbers, it reaches GL
    // without being named a translation, as glTranslatef would name it.
    const GLfloat translation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1};
    all.push_back({"other: a general matrix's kind outlives glLoadIdentity", [=](const Api& gl) {
                       gl.glMatrixMode(GL_MODELVIEW);
                       gl.glLoadIdentity();
                       // The 0.5 sits in the bottom row, first column, so this matrix is not
                       // affine. Loading the identity then replaces its values before the mirror
                       // and turn.
                       const GLfloat general[16] = {0, 1, 0, 0.5F, -1, 0, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1};
                       gl.glMultMatrixf(general);
                       gl.glLoadIdentity();
                       mirrorAndTurn(gl);
                   }});
    all.push_back({"other: a pushed matrix is looked at anew", [=](const Api& gl) {
                       gl.glMatrixMode(GL_MODELVIEW);
                       gl.glLoadIdentity();
                       gl.glMultMatrixf(translation);
                       gl.glPushMatrix();
                       mirrorAndTurn(gl);
                   }});
    all.push_back({"other: a matrix drawn with is looked at anew", [=](const Api& gl) {
                       gl.glMatrixMode(GL_MODELVIEW);
                       gl.glLoadIdentity();
                       gl.glMultMatrixf(translation);
                       draw(gl);
                       mirrorAndTurn(gl);
                   }});
    // The same calls as the two cases above, less the push or the drawing. A layer that worked out
    // the kind too eagerly would pass those and could fail here by the sign of a zero.
    all.push_back({"other: a matrix neither pushed nor drawn with keeps its kind", [=](const Api& gl) {
                       gl.glMatrixMode(GL_MODELVIEW);
                       gl.glLoadIdentity();
                       gl.glMultMatrixf(translation);
                       mirrorAndTurn(gl);
                   }});
    // There is no glLoadIdentity here: the identity is multiplied onto whatever the case before
    // left on the modelview stack.
    all.push_back({"other: an identity multiplied in changes nothing", [](const Api& gl) {
                       const GLdouble m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
                       gl.glMatrixMode(GL_MODELVIEW);
                       gl.glMultMatrixd(m);
                       gl.glRotatef(-45.0F, 0.0F, -1.0F, 0.0F);
                   }});
    // A third, a tenth and a seventh have no exact float or double, so the layer must narrow at
    // the same points as Mesa to end with the same bits.
    all.push_back({"other: doubles rounded to floats", [](const Api& gl) {
                       gl.glMatrixMode(GL_MODELVIEW);
                       gl.glLoadIdentity();
                       gl.glTranslated(0.1, 1.0 / 3.0, -1e-30);
                       gl.glRotated(1.0 / 7.0, 0.3, 0.4, 0.5);
                       gl.glScaled(1e30, -2.0, 0.1);
                   }});
    all.push_back({"other: frustum", [](const Api& gl) {
                       startProjection(gl);
                       gl.glFrustum(-1.0, 2.0, -0.5, 0.75, 0.1, 100.0);
                   }});
    // The second camera loads the identity first, so all that can carry over from the perspective
    // is the matrix's kind, not its values.
    all.push_back({"other: orthographic after perspective", [](const Api& gl) {
                       perspectiveCamera(gl, 0.8, 4.0 / 3.0);
                       orthographicCamera(gl, 0.8);
                   }});
    all.push_back({"other: an empty orthographic box is refused", [](const Api& gl) {
                       orthographicCamera(gl, 1.0);
                       // Left equals right, which would divide by zero. GL reports an invalid
                       // value and keeps the matrix, so the box set just before must still be
                       // there.
                       gl.glOrtho(1.0, 1.0, -1.0, 1.0, -1.0, 1.0);
                   }});
    all.push_back({"other: a frustum with its near plane at 0 is refused", [](const Api& gl) {
                       startProjection(gl);
                       gl.glFrustum(-1.0, 1.0, -1.0, 1.0, 0.0, 1.0);
                   }});
    all.push_back({"other: pushes past the stack's depth are refused", [](const Api& gl) {
                       gl.glMatrixMode(GL_MODELVIEW);
                       gl.glLoadIdentity();
                       // GL promises a modelview stack of only 32. A refused push leaves the top
                       // in place and the translation still applies, so the top ends at a shift of
                       // 40 either way, and the refusal shows in the error.
                       for (int i = 0; i < 40; ++i) {
                           gl.glPushMatrix();
                           gl.glTranslatef(1.0F, 0.0F, 0.0F);
                       }
                   }});
    all.push_back({"other: pops past the bottom are refused", [](const Api& gl) {
                       gl.glMatrixMode(GL_MODELVIEW);
                       // Undoes the pushes left by earlier cases and goes on past the bottom, so
                       // later cases start from a stack one deep.
                       for (int i = 0; i < 40; ++i) {
                           gl.glPopMatrix();
                       }
                       gl.glRotatef(5.0F, 1.0F, 1.0F, 0.0F);
                   }});
    all.push_back({"other: matrix calls between begin and end are refused", [](const Api& gl) {
                       gl.glMatrixMode(GL_MODELVIEW);
                       gl.glBegin(GL_LINES);
                       gl.glTranslatef(5.0F, 0.0F, 0.0F);
                       // Ends the primitive before the case returns, as glGetError is itself not
                       // allowed between begin and end.
                       gl.glEnd();
                   }});
    // The state calls' refusals, one a case (GL keeps only the first error).
    const GLfloat tooShiny[] = {129.0F};
    // The closures capture these arrays by value, so the pointers they pass to GL are still valid
    // when the cases run later.
    const GLfloat grey[] = {0.5F, 0.5F, 0.5F, 1.0F};
    const std::vector<std::pair<std::string, Sequence>> refusals{
        {"a shininess above 128", [=](const Api& gl) { gl.glMaterialfv(GL_FRONT, GL_SHININESS, tooShiny); }},
        {"a material of no face", [=](const Api& gl) { gl.glMaterialfv(GL_LIGHT0, GL_DIFFUSE, grey); }},
        {"a ninth light", [=](const Api& gl) { gl.glLightfv(GL_LIGHT0 + 8, GL_DIFFUSE, grey); }},
        {"a line width of 0", [](const Api& gl) { gl.glLineWidth(0.0F); }},
        {"a primitive of no mode", [](const Api& gl) { gl.glBegin(0x0F00); }},
        {"an end without a begin", [](const Api& gl) { gl.glEnd(); }},
        {"a begin inside a begin", [](const Api& gl) {
             gl.glBegin(GL_LINES);
             gl.glBegin(GL_LINES);
             // Closes the first begin; the second was refused and opened nothing, so one end is
             // enough.
             gl.glEnd();
         }},
        {"a shade model of no kind", [](const Api& gl) { gl.glShadeModel(GL_LINES); }},
        {"a matrix mode of no stack", [](const Api& gl) { gl.glMatrixMode(GL_LIGHTING); }},
        // Sides apart as doubles, the same as floats: the box is empty as GL takes it.
        {"an orthographic box empty in float", [](const Api& gl) {
             gl.glMatrixMode(GL_PROJECTION);
             // Floats near 1 are about 1.2e-7 apart, so 1 + 1e-12 becomes exactly 1 and the width
             // is zero.
             gl.glOrtho(1.0, 1.0 + 1e-12, -1.0, 1.0, -1.0, 1.0);
         }},
        {"a frustum whose near plane is 0 in float", [](const Api& gl) {
             gl.glMatrixMode(GL_PROJECTION);
             // The smallest positive float is about 1.4e-45, so 1e-50 becomes 0 although it is
             // positive as a double.
             gl.glFrustum(-1.0, 1.0, -1.0, 1.0, 1e-50, 1.0);
         }},
    };
    for (const auto& [name, calls] : refusals) {
        all.push_back({"other: refused, " + name, calls});
    }
    return all;
}

// Bits are compared because == would take +0 for -0 and find NaN unequal to itself. Widening a
// float to double is exact, so nothing is lost by reading doubles.
std::array<std::uint64_t, 16> readBits(const Api& gl, GLenum which)
{
    std::array<GLdouble, 16> m{};
    gl.glGetDoublev(which, m.data());
    std::array<std::uint64_t, 16> bits{};
    for (std::size_t i = 0; i < 16; ++i) {
        bits[i] = std::bit_cast<std::uint64_t>(m[i]);
    }
    return bits;
}

void expectSameMatrices(const std::vector<Case>& table, const std::string& group)
{
    int ran = 0;
    for (const Case& c : table) {
        // Searching backwards from position 0 can match only at the very start, so this is a test
        // for a prefix.
        if (c.name.rfind(group, 0) != 0) {
            continue;
        }
        ++ran;
        SCOPED_TRACE(c.name);
        c.calls(webgltest::mesa);
        c.calls(webgltest::layer);
        // Asked before the matrices are read, so the error belongs to the case's own calls.
        EXPECT_EQ(webgltest::layer.glGetError(), webgltest::mesa.glGetError());
        for (GLenum which : {GL_MODELVIEW_MATRIX, GL_PROJECTION_MATRIX}) {
            const auto want = readBits(webgltest::mesa, which);
            const auto got = readBits(webgltest::layer, which);
            for (std::size_t i = 0; i < 16; ++i) {
                // Elements count down the columns, so element 4 is row 0, column 1. A mismatch
                // does not end the loop, and the rest are reported too.
                EXPECT_EQ(got[i], want[i]) << (which == GL_MODELVIEW_MATRIX ? "modelview" : "projection")
                                           << " element " << i << ": " << std::bit_cast<double>(got[i])
                                           << " for Mesa's " << std::bit_cast<double>(want[i]);
            }
        }
        // Only one error is kept on each side: none may be left for the next case.
        while (webgltest::mesa.glGetError() != GL_NO_ERROR) {
        }
        while (webgltest::layer.glGetError() != GL_NO_ERROR) {
        }
    }
    // A misspelt group would select nothing and otherwise pass without a single comparison.
    ASSERT_GT(ran, 0) << "no case named " << group;
}

// Each test builds the table afresh, but the GL state is not reset between tests run in one
// process.
TEST(Matrices, CamerasAtEveryZoomHoldMesasBits) { expectSameMatrices(cases(), "camera"); }
TEST(Matrices, BodiesPlacedAsTheProgramPlacesThemHoldMesasBits) { expectSameMatrices(cases(), "body"); }
TEST(Matrices, RotationsAboutTheAxesHoldMesasBits) { expectSameMatrices(cases(), "rotation"); }
TEST(Matrices, OtherCallsAndRefusalsHoldMesasBits) { expectSameMatrices(cases(), "other"); }

} // namespace

// The fixed OpenGL state that initGraphics and setLighting leave, and the material
// colour that setMaterialColor sends, read back from the real context.

#include "app/graphics.h"
#include "app/settings.h"
#include "gl_fixture.h"
#include "render/lighting.h"
#include "support/frame_timer.h"

#include <GL/gl.h>
// Windows' own gl.h stops at OpenGL 1.1.
#include <GL/glext.h>

#include <cmath>
#include <limits>

namespace gltest {
namespace {

using Rgba = std::array<float, 4>;

// One expected glIsEnabled answer. The name is carried along because a GLenum in a failure message
// would print as a bare number.
struct Capability {
    GLenum cap;
    const char* name;
    bool enabled;
};

// Everything initGraphics turns on, and a wide sample of what it must leave alone at
// OpenGL's defaults (GL_DITHER is on by default and stays on).
constexpr Capability capabilitiesAfterInit[] = {
    {GL_BLEND, "GL_BLEND", true},
    {GL_LINE_SMOOTH, "GL_LINE_SMOOTH", true},
    {GL_DEPTH_TEST, "GL_DEPTH_TEST", true},
    {GL_LIGHTING, "GL_LIGHTING", true},
    {GL_LIGHT0, "GL_LIGHT0", true},
    {GL_LIGHT1, "GL_LIGHT1", true},
    {GL_LIGHT2, "GL_LIGHT2", true},
    {GL_LIGHT3, "GL_LIGHT3", true},
    {GL_DITHER, "GL_DITHER", true},
    {GL_LIGHT4, "GL_LIGHT4", false},
    {GL_LIGHT5, "GL_LIGHT5", false},
    {GL_LIGHT6, "GL_LIGHT6", false},
    {GL_LIGHT7, "GL_LIGHT7", false},
    {GL_CULL_FACE, "GL_CULL_FACE", false},
    {GL_NORMALIZE, "GL_NORMALIZE", false},
    {GL_RESCALE_NORMAL, "GL_RESCALE_NORMAL", false},
    {GL_COLOR_MATERIAL, "GL_COLOR_MATERIAL", false},
    {GL_POINT_SMOOTH, "GL_POINT_SMOOTH", false},
    {GL_POLYGON_SMOOTH, "GL_POLYGON_SMOOTH", false},
    {GL_LINE_STIPPLE, "GL_LINE_STIPPLE", false},
    {GL_POLYGON_STIPPLE, "GL_POLYGON_STIPPLE", false},
    {GL_POLYGON_OFFSET_FILL, "GL_POLYGON_OFFSET_FILL", false},
    {GL_POLYGON_OFFSET_LINE, "GL_POLYGON_OFFSET_LINE", false},
    {GL_ALPHA_TEST, "GL_ALPHA_TEST", false},
    {GL_STENCIL_TEST, "GL_STENCIL_TEST", false},
    {GL_SCISSOR_TEST, "GL_SCISSOR_TEST", false},
    {GL_FOG, "GL_FOG", false},
    {GL_TEXTURE_1D, "GL_TEXTURE_1D", false},
    {GL_TEXTURE_2D, "GL_TEXTURE_2D", false},
    {GL_COLOR_LOGIC_OP, "GL_COLOR_LOGIC_OP", false},
    {GL_AUTO_NORMAL, "GL_AUTO_NORMAL", false},
    {GL_CLIP_PLANE0, "GL_CLIP_PLANE0", false},
};

// What one light must hold when read back. A position whose fourth component is 0 is a direction,
// so OpenGL treats the light as infinitely far away and a translation cannot move it.
struct LightValues {
    GLenum light;
    Rgba ambient;
    Rgba position;
    Rgba diffuse;
    Rgba specular;
};

// Compared bit for bit, so each literal has to be the exact float the program sends. Lights 1 to 3
// expect an ambient alpha of 0 where OpenGL starts with 1, so a light whose ambient was never sent
// fails here.
constexpr LightValues lightTable[] = {
    {GL_LIGHT0, {0.1F, 0.1F, 0.1F, 1}, {-1, -0.5F, -1, 0}, {0.1F, 0.1F, 0.4F, 1}, {0.1F, 0.1F, 0.4F, 1}},
    {GL_LIGHT1, {0, 0, 0, 0}, {1, -0.5F, -1, 0}, {0.4F, 0.1F, 0.1F, 1}, {0.4F, 0.1F, 0.1F, 1}},
    {GL_LIGHT2, {0, 0, 0, 0}, {0, 1, -1, 0}, {0.1F, 0.4F, 0.1F, 1}, {0.1F, 0.4F, 0.1F, 1}},
    {GL_LIGHT3, {0, 0, 0, 0}, {0, 0, 1, 0}, {0.25F, 0.25F, 0.25F, 1}, {0.25F, 0.25F, 0.25F, 1}},
};

// OpenGL's initial back material, which nothing in the program may touch.
constexpr Rgba defaultBackAmbient{0.2F, 0.2F, 0.2F, 1};
// Front and back start with the same diffuse, so the lighting-off case also uses this value for
// the front face.
constexpr Rgba defaultBackDiffuse{0.8F, 0.8F, 0.8F, 1};

// Checks each light's own enable flag but not GL_LIGHTING, which lets the cases call it after
// lighting has been switched off again.
void expectLightTable()
{
    for (const LightValues& light : lightTable) {
        // Light enums are consecutive, so the difference is the light's number. Without this trace
        // a failure would not say which of the four rows it came from.
        SCOPED_TRACE(::testing::Message() << "GL_LIGHT" << (light.light - GL_LIGHT0));
        EXPECT_TRUE(glIsEnabled(light.light));
        EXPECT_TRUE(sameBits(getLight(light.light, GL_AMBIENT), light.ambient));
        // Read back in eye coordinates: equal to what was given only because the
        // modelview matrix was the identity at the time.
        EXPECT_TRUE(sameBits(getLight(light.light, GL_POSITION), light.position));
        EXPECT_TRUE(sameBits(getLight(light.light, GL_DIFFUSE), light.diffuse));
        EXPECT_TRUE(sameBits(getLight(light.light, GL_SPECULAR), light.specular));
    }
}

// Valid only until setMaterialColor runs, since that replaces the front ambient and diffuse.
// Emission is the one value here that equals OpenGL's default; the others show that something was
// really sent.
void expectFrontMaterialAtSetUp()
{
    EXPECT_TRUE(sameBits(getMaterial(GL_FRONT, GL_SPECULAR), {0.6F, 0.6F, 0.6F, 1}));
    // Shininess is a single number, so only the first of the four floats means anything.
    EXPECT_EQ(bits(getMaterial(GL_FRONT, GL_SHININESS)[0]), bits(2.0F));
    EXPECT_TRUE(sameBits(getMaterial(GL_FRONT, GL_AMBIENT), {1, 1, 1, 1}));
    EXPECT_TRUE(sameBits(getMaterial(GL_FRONT, GL_DIFFUSE), {1, 1, 1, 1}));
    EXPECT_TRUE(sameBits(getMaterial(GL_FRONT, GL_EMISSION), {0, 0, 0, 1}));
    EXPECT_TRUE(sameBits(getFloats(GL_LIGHT_MODEL_AMBIENT), {0.75F, 0.75F, 0.75F, 1}));
}

using InitGraphics = GlTest;

// The fixture's reset comes first, so a row expecting false fails if initGraphics itself turned
// that capability on.
TEST_F(InitGraphics, EnablesExactlyWhatTheSceneNeeds)
{
    initGraphics();
    for (const Capability& c : capabilitiesAfterInit) {
        EXPECT_EQ(glIsEnabled(c.cap) == GL_TRUE, c.enabled) << c.name;
    }
}

// Only the blend factors and flat shading differ from OpenGL's initial state (GL_ONE, GL_ZERO and
// GL_SMOOTH). The other expectations guard against a default being changed.
TEST_F(InitGraphics, SetsBlendingShadingClearAndDepthDefaults)
{
    initGraphics();
    EXPECT_EQ(getInteger(GL_BLEND_SRC), GL_SRC_ALPHA);
    EXPECT_EQ(getInteger(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(getInteger(GL_SHADE_MODEL), GL_FLAT);
    EXPECT_TRUE(sameBits(getFloats(GL_COLOR_CLEAR_VALUE), {0, 0, 0, 0}));
    EXPECT_EQ(getInteger(GL_DEPTH_FUNC), GL_LESS);
    EXPECT_EQ(getFloat(GL_DEPTH_CLEAR_VALUE), 1.0F);
    EXPECT_EQ(getInteger(GL_DEPTH_WRITEMASK), GL_TRUE);
    // No current colour or normal of the program's own, no line width yet.
    EXPECT_TRUE(sameBits(getFloats(GL_CURRENT_COLOR), {1, 1, 1, 1}));
    EXPECT_EQ(getFloat(GL_LINE_WIDTH), 1.0F);
    // A normal has three components, so it is read directly instead of through the four-float
    // helper.
    std::array<float, 3> normal{};
    glGetFloatv(GL_CURRENT_NORMAL, normal.data());
    EXPECT_EQ(normal, (std::array<float, 3>{0, 0, 1}));
}

TEST_F(InitGraphics, SetsMaterialLightModelAndTheFourLights)
{
    initGraphics();
    expectFrontMaterialAtSetUp();
    EXPECT_TRUE(sameBits(getMaterial(GL_BACK, GL_AMBIENT), defaultBackAmbient));
    EXPECT_TRUE(sameBits(getMaterial(GL_BACK, GL_DIFFUSE), defaultBackDiffuse));
    // Starts at a value that is neither GL_TRUE nor GL_FALSE, so a query that wrote nothing could
    // not pass.
    GLint twoSided = -1;
    glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &twoSided);
    EXPECT_EQ(twoSided, GL_FALSE);
    GLint localViewer = -1;
    glGetIntegerv(GL_LIGHT_MODEL_LOCAL_VIEWER, &localViewer);
    EXPECT_EQ(localViewer, GL_FALSE);
    expectLightTable();
}

TEST_F(InitGraphics, LeavesTheZoomOneProjectionCurrentAndModelviewIdentity)
{
    initGraphics();
    EXPECT_EQ(getInteger(GL_MATRIX_MODE), GL_PROJECTION);
    EXPECT_TRUE(matricesNear(readMatrix(GL_PROJECTION_MATRIX), expectedProjection(true, 1.0, 4.0 / 3.0), 1e-6));
    // Zeros and ones are exact in single precision, so this comparison needs no tolerance.
    EXPECT_EQ(readMatrix(GL_MODELVIEW_MATRIX), identity());
    // Not the window's zoom of 0.8: that one arrives with GLUT's first reshape.
    EXPECT_FALSE(matricesNear(readMatrix(GL_PROJECTION_MATRIX), expectedProjection(true, 0.8, 4.0 / 3.0), 1e-3));
}

TEST_F(InitGraphics, GivesTheFrameTimerItsMinimumFrameTime)
{
    // Shows that the timer does not already hold 1/60, so the value checked below must come from
    // initGraphics.
    ASSERT_EQ(frameTimer.minFrameTime, 0.01);
    initGraphics();
    EXPECT_EQ(frameTimer.minFrameTime, 1.0 / 60.0);
}

TEST_F(InitGraphics, WithLightingOffOnlyDisablesLighting)
{
    // Has to be set before initGraphics, which reads it to decide whether to set up the lights at
    // all.
    settings.lighting = false;
    initGraphics();
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    for (GLenum light : {GL_LIGHT0, GL_LIGHT1, GL_LIGHT2, GL_LIGHT3}) {
        EXPECT_FALSE(glIsEnabled(light));
    }
    // Still OpenGL's initial material and first light.
    EXPECT_TRUE(sameBits(getMaterial(GL_FRONT, GL_DIFFUSE), defaultBackDiffuse));
    // Light 0 is the telling one: its initial diffuse is white, while the program's table would
    // have left 0.1, 0.1, 0.4.
    EXPECT_TRUE(sameBits(getLight(GL_LIGHT0, GL_DIFFUSE), {1, 1, 1, 1}));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

using SetLighting = GlTest;

// Switching off must clear GL_LIGHTING alone. The four lights stay enabled individually and keep
// their values.
TEST_F(SetLighting, OffAfterOnKeepsEveryLightAndMaterialValue)
{
    setLighting(true);
    ASSERT_TRUE(glIsEnabled(GL_LIGHTING));
    setLighting(false);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    expectFrontMaterialAtSetUp();
    expectLightTable();
}

TEST_F(SetLighting, OnGivesLightPositionsAsWorldDirectionsWhateverTheProjection)
{
    // The camera lives on the projection matrix, so a projection loaded first does
    // not change the eye-space light directions.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Lopsided bounds give each axis its own scale. If this matrix reached the lights, light 1's x
    // of 1 would read back as 2 / (5 - -3) = 0.25.
    glOrtho(-3, 5, -2, 7, -1, 9);
    setLighting(true);
    expectLightTable();
}

// A repeated call must neither alter a value nor enable further lights.
TEST_F(SetLighting, OnTwiceLeavesTheSameState)
{
    setLighting(true);
    setLighting(true);
    expectFrontMaterialAtSetUp();
    expectLightTable();
    for (GLenum light : {GL_LIGHT4, GL_LIGHT5, GL_LIGHT6, GL_LIGHT7}) {
        EXPECT_FALSE(glIsEnabled(light));
    }
}

// --- setMaterialColor ---

struct MaterialCase {
    const char* name;
    // The colour as passed in, possibly out of range or not finite.
    Vector3 color;
    // What OpenGL must then hold, compared by bits, so 0 and -0 count as different.
    Rgba sent;
};

// Expected to come out as 0, although a NaN is neither below 0 nor above 1.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
// The nearest floats on either side of 1: 1 - 2^-24 must pass unchanged, and 1 + 2^-23 must become
// exactly 1.
constexpr float belowOne = 0x1.fffffep-1F;
constexpr float aboveOne = 0x1.000002p0F;
// The smallest positive float, a subnormal. It must survive as it is, while its negative must
// become plain 0, not -0.
constexpr float tiny = 0x1p-149F;

// In the first row -0.5 is raised to 0, 2 is lowered to 1, 0.3 passes through and alpha 1 is
// added.
const MaterialCase materialCases[] = {
    {"mixed", {-0.5F, 2.0F, 0.3F}, {0, 1, 0.3F, 1}},
    {"zero", {0, 0, 0}, {0, 0, 0, 1}},
    {"one", {1, 1, 1}, {1, 1, 1, 1}},
    {"grey", {0.8F, 0.8F, 0.8F}, {0.8F, 0.8F, 0.8F, 1}},
    {"not a number", {nan, 0.5F, nan}, {0, 0.5F, 0, 1}},
    {"infinities", {inf, -inf, 0.25F}, {1, 0, 0.25F, 1}},
    {"just inside", {belowOne, tiny, 0.5F}, {belowOne, tiny, 0.5F, 1}},
    {"just outside", {aboveOne, -tiny, 1e30F}, {1, 0, 1, 1}},
    // Negative zero is not below zero: it passes as it is.
    {"negative zero", {-0.0F, -0.0F, 0.7F}, {-0.0F, -0.0F, 0.7F, 1}},
};

using SetMaterialColor = GlTest;

// The rows share one context without a reset between them. Neighbouring rows expect different
// colours, so a call that sent nothing would be caught by the previous row's leftovers.
TEST_F(SetMaterialColor, ClampsEachComponentAndSendsAlphaOne)
{
    for (const MaterialCase& c : materialCases) {
        SCOPED_TRACE(c.name);
        setMaterialColor(c.color);
        EXPECT_TRUE(sameBits(getMaterial(GL_FRONT, GL_AMBIENT), c.sent));
        EXPECT_TRUE(sameBits(getMaterial(GL_FRONT, GL_DIFFUSE), c.sent));
    }
}

TEST_F(SetMaterialColor, TouchesOnlyTheFrontAmbientAndDiffuse)
{
    // Gives the front specular and shininess the program's values first, so that a later change to
    // them would show.
    setLighting(true);
    setMaterialColor({0.2F, 0.4F, 0.9F});
    EXPECT_TRUE(sameBits(getMaterial(GL_FRONT, GL_SPECULAR), {0.6F, 0.6F, 0.6F, 1}));
    EXPECT_TRUE(sameBits(getMaterial(GL_FRONT, GL_EMISSION), {0, 0, 0, 1}));
    EXPECT_EQ(getMaterial(GL_FRONT, GL_SHININESS)[0], 2.0F);
    EXPECT_TRUE(sameBits(getMaterial(GL_BACK, GL_AMBIENT), defaultBackAmbient));
    EXPECT_TRUE(sameBits(getMaterial(GL_BACK, GL_DIFFUSE), defaultBackDiffuse));
    // Still white, so the colour went out as a material and not as the current colour.
    EXPECT_TRUE(sameBits(getFloats(GL_CURRENT_COLOR), {1, 1, 1, 1}));
}

// OpenGL accepts only a few calls between glBegin and glEnd, material changes among them. Any
// state change or query that is not allowed there would record GL_INVALID_OPERATION.
TEST_F(SetMaterialColor, IsAllowedBetweenBeginAndEnd)
{
    glBegin(GL_LINES);
    setMaterialColor({1, 0, 0});
    glVertex3d(0, 0, 0);
    glVertex3d(1, 0, 0);
    // Changes colour between the two lines of one batch, with two components out of range so that
    // the clamping runs here too.
    setMaterialColor({0.1F, 2.0F, -1.0F});
    glVertex3d(0, 0, 0);
    glVertex3d(0, 1, 0);
    glEnd();
    // Asked only after glEnd, because glGetError is itself not allowed inside the pair.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The last material set inside the pair stays current afterwards: 2 has become 1 and -1 has
    // become 0.
    EXPECT_TRUE(sameBits(getMaterial(GL_FRONT, GL_DIFFUSE), {0.1F, 1, 0, 1}));
}

} // namespace
} // namespace gltest

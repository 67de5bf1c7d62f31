// applyProjection and onReshape against matrices worked out here from the formulas
// that GLU and OpenGL define, and the viewport read back from the context.

#include "app/callbacks.h"
#include "app/settings.h"
#include "gl_fixture.h"
#include "render/camera.h"

#include <GL/gl.h>

#include <cmath>
#include <limits>

namespace gltest {
namespace {

// Mesa keeps matrices in single precision; a few units in the last place of the
// largest entry of a row is all the difference its float arithmetic may make.
constexpr double perspectiveTolerance = 4e-7;

struct ZoomCase {
    const char* name;
    double zoom;
};

// 4.768 gives a field of view of about 215 degrees, passed on without a limit.
constexpr ZoomCase zoomCases[] = {
    {"default 0.8", 0.8}, {"one", 1.0}, {"zoomed in 0.64", 0.64}, {"beyond 180 degrees", 4.768},
    {"tiny", 1e-4},       {"zoomed out 1.25", 1.25},
};

class Projection : public GlTest, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(Projection, PerspectiveIsGluPerspectiveTimesLookAt)
{
    const double zoom = GetParam().zoom;
    settings.aspect = 4.0 / 3.0;
    applyProjection(zoom);
    EXPECT_TRUE(matricesNear(readMatrix(GL_PROJECTION_MATRIX), expectedProjection(true, zoom, 4.0 / 3.0),
                             perspectiveTolerance));
    EXPECT_EQ(getInteger(GL_MATRIX_MODE), GL_PROJECTION);
    EXPECT_EQ(readMatrix(GL_MODELVIEW_MATRIX), identity());
}

TEST_P(Projection, OrthographicZoomsTheBoxNotItsDepth)
{
    const double zoom = GetParam().zoom;
    settings.perspective = false;
    // The orthographic view ignores the aspect, even a broken one.
    settings.aspect = std::numeric_limits<double>::quiet_NaN();
    applyProjection(zoom);
    const Mat4 got = readMatrix(GL_PROJECTION_MATRIX);
    const Mat4 want = expectedProjection(false, zoom, 1.0);
    // Each entry is one float division of float-rounded bounds: within one rounding.
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_NEAR(got[i], want[i], 2.5e-7 * std::abs(want[i])) << "entry " << i;
    }
    EXPECT_EQ(getInteger(GL_MATRIX_MODE), GL_PROJECTION);
}

INSTANTIATE_TEST_SUITE_P(Zooms, Projection, ::testing::ValuesIn(zoomCases),
                         [](const ::testing::TestParamInfo<ZoomCase>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

using ApplyProjection = GlTest;

TEST_F(ApplyProjection, OrthographicEntriesAreExactWhereTheBoundsAre)
{
    // Zoom 0.8: x from -16 to 16, y from -12 to 12, z from -50 to 50.
    settings.perspective = false;
    applyProjection(0.8);
    const Mat4 want{2.0 / 32, 0, 0, 0, 0, static_cast<float>(2.0 / 24), 0, 0, 0, 0, static_cast<float>(-0.02),
                    0, 0, 0, 0, 1};
    EXPECT_EQ(readMatrix(GL_PROJECTION_MATRIX), want);
}

TEST_F(ApplyProjection, UsesItsArgumentNotTheZoomSetting)
{
    settings.zoom = 0.8;
    applyProjection(0.64);
    EXPECT_TRUE(matricesNear(readMatrix(GL_PROJECTION_MATRIX), expectedProjection(true, 0.64, settings.aspect),
                             perspectiveTolerance));
}

TEST_F(ApplyProjection, StartsFromTheIdentityEveryTime)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glTranslated(3, -2, 7);
    glMatrixMode(GL_MODELVIEW);
    for (int call = 0; call < 3; ++call) {
        applyProjection(0.8);
    }
    EXPECT_TRUE(matricesNear(readMatrix(GL_PROJECTION_MATRIX), expectedProjection(true, 0.8, settings.aspect),
                             perspectiveTolerance));
    EXPECT_EQ(getInteger(GL_PROJECTION_STACK_DEPTH), 1);
}

TEST_F(ApplyProjection, FarPlaneLiesAtTheDistanceOfTheFarBoxCorner)
{
    // With the default box the float-rounded corner minus the eye is (20, 15.75, 105).
    EXPECT_EQ(expectedFarPlane(), std::sqrt(20.0 * 20.0 + 15.75 * 15.75 + 105.0 * 105.0));
    applyProjection(1.0);
    const Mat4 projection = readMatrix(GL_PROJECTION_MATRIX);
    // A point that far straight ahead of the eye is on the far plane; the corner,
    // off the view axis, is nearer along it and so inside.
    const Point e = expectedEye();
    const double length = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
    const double farPlane = expectedFarPlane();
    const Point ahead{e.x - farPlane * e.x / length, e.y - farPlane * e.y / length, e.z - farPlane * e.z / length};
    EXPECT_NEAR(project(projection, ahead).depth, 1.0, 2e-6);
    const WindowPoint corner = project(projection, {20, 15, 50});
    EXPECT_TRUE(corner.inFront);
    EXPECT_LT(corner.depth, 1.0);
}

TEST_F(ApplyProjection, TheEyeIsBelowTheBoxAndLooksAtTheOrigin)
{
    EXPECT_EQ(eye.x, 0.0F);
    EXPECT_EQ(eye.y, -0.75F);
    EXPECT_EQ(eye.z, -55.0F);
    applyProjection(0.8);
    const WindowPoint origin = project(readMatrix(GL_PROJECTION_MATRIX), {0, 0, 0});
    EXPECT_NEAR(origin.x, windowWidth / 2.0, 1e-3);
    EXPECT_NEAR(origin.y, windowHeight / 2.0, 1e-3);
}

// --- onReshape ---

using Reshape = SceneTest;

TEST_F(Reshape, To800By400SetsAspectTwoViewportAndReloadsWithTheZoom)
{
    settings.zoom = 0.64;
    onReshape(800, 400);
    EXPECT_EQ(settings.aspect, 2.0);
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(viewport, (std::array<GLint, 4>{0, 0, 800, 400}));
    EXPECT_TRUE(matricesNear(readMatrix(GL_PROJECTION_MATRIX), expectedProjection(true, 0.64, 2.0),
                             perspectiveTolerance));
    EXPECT_EQ(getInteger(GL_MATRIX_MODE), GL_PROJECTION);
}

TEST_F(Reshape, InTheOrthographicViewKeepsTheBoxProportions)
{
    settings.perspective = false;
    onReshape(800, 400);
    EXPECT_EQ(settings.aspect, 2.0);
    const Mat4 got = readMatrix(GL_PROJECTION_MATRIX);
    const Mat4 want = expectedProjection(false, 0.8, 2.0);
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_NEAR(got[i], want[i], 2.5e-7 * std::abs(want[i])) << "entry " << i;
    }
}

TEST_F(Reshape, ToTheInitialSizeGivesExactlyFourThirds)
{
    onReshape(640, 426);
    EXPECT_EQ(settings.aspect, 640.0 / 426.0);
    onReshape(640, 480);
    EXPECT_EQ(settings.aspect, 4.0 / 3.0);
    EXPECT_TRUE(matricesNear(readMatrix(GL_PROJECTION_MATRIX), expectedProjection(true, 0.8, 4.0 / 3.0),
                             perspectiveTolerance));
}

struct DegenerateCase {
    const char* name;
    int width;
    int height;
    bool aspectIsNan;
};

class DegenerateReshape : public SceneTest, public ::testing::WithParamInterface<DegenerateCase> {};

TEST_P(DegenerateReshape, NeitherTrapsNorStopsAndRecovers)
{
    const DegenerateCase c = GetParam();
    onReshape(c.width, c.height);
    if (c.aspectIsNan) {
        EXPECT_TRUE(std::isnan(settings.aspect));
    } else {
        EXPECT_EQ(settings.aspect, std::numeric_limits<double>::infinity());
    }
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(viewport, (std::array<GLint, 4>{0, 0, c.width, c.height}));
    // An infinite aspect flattens x to 0 and leaves the other rows valid; a NaN one
    // spreads through Mesa's matrix product, which is harmless until the next reshape.
    const Mat4 valid = expectedProjection(true, 0.8, 4.0 / 3.0);
    if (!c.aspectIsNan) {
        Mat4 flattened = valid;
        for (int column = 0; column < 4; ++column) {
            flattened[static_cast<std::size_t>(column * 4)] = 0;
        }
        EXPECT_TRUE(matricesNear(readMatrix(GL_PROJECTION_MATRIX), flattened, perspectiveTolerance));
    }
    // Other keys keep working on it (the orthographic view ignores the aspect).
    onKeyboard('2', 0, 0);
    EXPECT_TRUE(std::isfinite(readMatrix(GL_PROJECTION_MATRIX)[0]));
    onKeyboard('3', 0, 0);

    onReshape(640, 480);
    EXPECT_EQ(settings.aspect, 4.0 / 3.0);
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(viewport, (std::array<GLint, 4>{0, 0, 640, 480}));
    EXPECT_TRUE(matricesNear(readMatrix(GL_PROJECTION_MATRIX), valid, perspectiveTolerance));
}

constexpr DegenerateCase degenerateCases[] = {
    {"HeightZero", 640, 0, false},
    {"BothZero", 0, 0, true},
};

INSTANTIATE_TEST_SUITE_P(Sizes, DegenerateReshape, ::testing::ValuesIn(degenerateCases),
                         [](const ::testing::TestParamInfo<DegenerateCase>& info) { return info.param.name; });

} // namespace
} // namespace gltest

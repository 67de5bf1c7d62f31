// What the layer hands WebGL for a frame: lines as quads of their width in window space
// (browsers draw no line wider than a pixel), cut at the near plane, and a frame in as
// few batches as its state allows.

#include "apis.h"

#include "context.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using webgltest::layer;

struct WindowPoint {
    float x;
    float y;
};

WindowPoint toWindow(const fixedgl::BatchVertex& v)
{
    return {(v.clip[0] / v.clip[3] + 1.0F) * 320.0F, (v.clip[1] / v.clip[3] + 1.0F) * 240.0F};
}

void orthographicView()
{
    layer.glViewport(0, 0, 640, 480);
    layer.glMatrixMode(GL_PROJECTION);
    layer.glLoadIdentity();
    // One unit a pixel, the origin at the window's corner.
    layer.glOrtho(0.0, 640.0, 0.0, 480.0, -1.0, 1.0);
    layer.glMatrixMode(GL_MODELVIEW);
    layer.glLoadIdentity();
    layer.glDisable(GL_LIGHTING);
}

std::vector<fixedgl::BatchVertex> drawnVertices()
{
    std::vector<fixedgl::BatchVertex> all;
    for (const fixedgl::Batch& b : fixedgl::context().takeFrame().batches) {
        all.insert(all.end(), b.vertices.begin(), b.vertices.end());
    }
    return all;
}

struct LineCase {
    const char* name;
    float width;
    bool smooth;
    float extent;    // how far each side of the line the quad reaches, in pixels
    float halfWidth; // where its coverage falls to zero
};

TEST(Assembly, LinesBecomeQuadsOfTheirWidthInWindowSpace)
{
    // Widths outside Mesa's range are drawn at its ends, as Mesa draws them.
    std::array<GLfloat, 2> range{};
    glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, range.data());
    std::array<GLfloat, 2> smoothRange{};
    glGetFloatv(GL_SMOOTH_LINE_WIDTH_RANGE, smoothRange.data());
    ASSERT_EQ(range, smoothRange);
    const LineCase cases[] = {{"width 3", 3.0F, false, 1.5F, 8192.0F},
                              {"width 2, smoothed", 2.0F, true, 1.5F, 1.0F},
                              {"width 1, smoothed", 1.0F, true, 1.0F, 0.5F},
                              {"width 300, past the widest", 300.0F, false, range[1] / 2.0F, 8192.0F},
                              {"width 0.25, smoothed, below the narrowest", 0.25F, true, range[0] / 2.0F + 0.5F,
                               range[0] / 2.0F}};
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        orthographicView();
        (c.smooth ? layer.glEnable : layer.glDisable)(GL_LINE_SMOOTH);
        layer.glLineWidth(c.width);
        layer.glBegin(GL_LINES);
        // A 3-4-5 slope: the quad's sides are offset by (-4, 3) / 5 per pixel of extent.
        layer.glVertex3f(100.0F, 100.0F, 0.0F);
        layer.glVertex3f(400.0F, 500.0F, 0.0F);
        layer.glEnd();
        const std::vector<fixedgl::BatchVertex> v = drawnVertices();
        ASSERT_EQ(v.size(), 6U);
        for (const fixedgl::BatchVertex& corner : v) {
            const WindowPoint p = toWindow(corner);
            const bool atStart = std::fabs(p.y - 100.0F) < 200.0F;
            const float baseX = atStart ? 100.0F : 400.0F;
            const float baseY = atStart ? 100.0F : 500.0F;
            const float side = corner.across > 0.0F ? 1.0F : -1.0F;
            EXPECT_NEAR(p.x, baseX - side * 0.8F * c.extent, 1e-3F);
            EXPECT_NEAR(p.y, baseY + side * 0.6F * c.extent, 1e-3F);
            EXPECT_FLOAT_EQ(std::fabs(corner.across), c.extent);
            EXPECT_FLOAT_EQ(corner.halfWidth, c.halfWidth);
        }
    }
    layer.glDisable(GL_LINE_SMOOTH);
    layer.glLineWidth(1.0F);
}

TEST(Assembly, LinesAreCutAtTheNearPlane)
{
    layer.glViewport(0, 0, 640, 480);
    layer.glMatrixMode(GL_PROJECTION);
    layer.glLoadIdentity();
    layer.glFrustum(-1.0, 1.0, -0.75, 0.75, 1.0, 100.0);
    layer.glMatrixMode(GL_MODELVIEW);
    layer.glLoadIdentity();
    layer.glDisable(GL_LIGHTING);
    layer.glBegin(GL_LINES);
    // From behind the eye to the far side: only the part in front is drawn.
    layer.glVertex3f(0.0F, 0.5F, 5.0F);
    layer.glVertex3f(0.0F, 0.5F, -50.0F);
    // Wholly behind the eye: nothing.
    layer.glVertex3f(1.0F, 0.0F, 2.0F);
    layer.glVertex3f(-1.0F, 0.0F, 3.0F);
    layer.glEnd();
    const std::vector<fixedgl::BatchVertex> v = drawnVertices();
    ASSERT_EQ(v.size(), 6U);
    for (const fixedgl::BatchVertex& corner : v) {
        for (float c : corner.clip) {
            EXPECT_TRUE(std::isfinite(c));
        }
        // On or behind the near plane, in front of the far one.
        EXPECT_GE(corner.clip[2], -1.0F - 1e-5F);
        EXPECT_LE(corner.clip[2], 1.0F);
    }
}

TEST(Assembly, AFrameIsOneBatchUntilItsStateChanges)
{
    orthographicView();
    layer.glEnable(GL_DEPTH_TEST);
    auto frame = [] {
        layer.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        layer.glLineWidth(2.0F);
        layer.glBegin(GL_LINE_LOOP);
        for (const auto& p : std::array<std::array<float, 2>, 4>{{{10, 10}, {90, 10}, {90, 90}, {10, 90}}}) {
            layer.glVertex3f(p[0], p[1], 0.0F);
        }
        layer.glEnd();
        layer.glBegin(GL_TRIANGLES);
        layer.glVertex3f(20.0F, 20.0F, 0.0F);
        layer.glVertex3f(60.0F, 20.0F, 0.0F);
        layer.glVertex3f(20.0F, 60.0F, 0.0F);
        layer.glEnd();
    };
    frame();
    frame();
    const fixedgl::Frame drawn = fixedgl::context().takeFrame();
    // The second clear leaves nothing of the first frame; lines and triangles share one draw.
    ASSERT_EQ(drawn.batches.size(), 1U);
    EXPECT_EQ(drawn.batches[0].clearMask, static_cast<GLbitfield>(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
    EXPECT_EQ(drawn.batches[0].vertices.size(), 4U * 6U + 3U);

    layer.glBegin(GL_TRIANGLES);
    layer.glVertex3f(20.0F, 20.0F, 0.0F);
    layer.glVertex3f(60.0F, 20.0F, 0.0F);
    layer.glVertex3f(20.0F, 60.0F, 0.0F);
    layer.glEnd();
    layer.glDisable(GL_DEPTH_TEST);
    layer.glBegin(GL_TRIANGLES);
    layer.glVertex3f(20.0F, 20.0F, 0.0F);
    layer.glVertex3f(60.0F, 20.0F, 0.0F);
    layer.glVertex3f(20.0F, 60.0F, 0.0F);
    layer.glEnd();
    const fixedgl::Frame changed = fixedgl::context().takeFrame();
    ASSERT_EQ(changed.batches.size(), 2U);
    EXPECT_TRUE(changed.batches[0].state.depthTest);
    EXPECT_FALSE(changed.batches[1].state.depthTest);
    layer.glLineWidth(1.0F);
}

} // namespace

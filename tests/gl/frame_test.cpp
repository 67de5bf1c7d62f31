// Whole frames drawn by drawFrame, read back from the window after its buffer swap:
// the box edges and the axis lines where the camera, worked out here, puts them.

#include "app/callbacks.h"
#include "app/settings.h"
#include "field/field.h"
#include "expected_calls.h"
#include "gl_call_log.h"
#include "gl_fixture.h"
#include "render/frame.h"
#include "render/lighting.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace gltest {
namespace {

struct Segment {
    Point from;
    Point to;
};

std::vector<Segment> boxEdges()
{
    const double x = defaultSettings.boxHalfX;
    const double y = defaultSettings.boxHalfY;
    const double z = defaultSettings.boxHalfZ;
    std::vector<Segment> edges;
    for (double a : {-1.0, 1.0}) {
        for (double b : {-1.0, 1.0}) {
            edges.push_back({{-x, a * y, b * z}, {x, a * y, b * z}});
            edges.push_back({{a * x, -y, b * z}, {a * x, y, b * z}});
            edges.push_back({{a * x, b * y, -z}, {a * x, b * y, z}});
        }
    }
    return edges;
}

Point along(const Segment& s, double t)
{
    return {s.from.x + t * (s.to.x - s.from.x), s.from.y + t * (s.to.y - s.from.y),
            s.from.z + t * (s.to.z - s.from.z)};
}

bool wellInside(const WindowPoint& p)
{
    constexpr double margin = 6;
    return p.inFront && std::abs(p.depth) <= 1 && p.x > margin && p.x < windowWidth - margin && p.y > margin &&
           p.y < windowHeight - margin;
}

// Every sampled point of the segments that lands well inside the window has a pixel
// of the hue next to it. Returns how many points were checked.
int expectHueAlong(const Image& image, const Mat4& projection, const std::vector<Segment>& segments, Hue hue,
                   double firstT, double lastT, int radius)
{
    int checked = 0;
    std::ostringstream misses;
    for (const Segment& s : segments) {
        for (double t = firstT; t <= lastT + 1e-9; t += 0.05) {
            const Point world = along(s, t);
            const WindowPoint p = project(projection, world);
            if (!wellInside(p)) {
                continue;
            }
            ++checked;
            if (!image.hueNear(hue, p.x, p.y, radius)) {
                const Rgb c = image.at(static_cast<int>(p.x), static_cast<int>(p.y));
                misses << " (" << world.x << ", " << world.y << ", " << world.z << ") at pixel (" << p.x << ", " << p.y
                       << ") is " << hueName(hueOf(c)) << " " << int{c.r} << "," << int{c.g} << "," << int{c.b} << ";";
            }
        }
    }
    EXPECT_EQ(misses.str(), "") << "points without " << hueName(hue) << " nearby";
    return checked;
}

void expectBlackAt(const Image& image, const Mat4& projection, std::initializer_list<Point> points)
{
    for (const Point world : points) {
        const WindowPoint p = project(projection, world);
        if (!wellInside(p)) {
            continue;
        }
        EXPECT_EQ(hueOf(image.at(static_cast<int>(p.x), static_cast<int>(p.y))), Hue::Black)
            << "(" << world.x << ", " << world.y << ", " << world.z << ") should show the background";
    }
}

Segment axis(Point to) { return {{0, 0, 0}, to}; }

Image drawnFrame()
{
    drawFrame();
    return Image::readWindow();
}

class Frame : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        settings.solidCount = 0;
    }

    // Reloads the projection the way a key or a reshape does.
    static Mat4 view(bool perspectiveView, double zoom)
    {
        settings.perspective = perspectiveView;
        settings.zoom = zoom;
        onReshape(windowWidth, windowHeight);
        return expectedProjection(perspectiveView, zoom, 4.0 / 3.0);
    }
};

TEST_F(Frame, PerspectiveShowsTheBoxEdgesAndTheRedAndBlueAxes)
{
    const Mat4 projection = view(true, 0.8);
    const Image image = drawnFrame();
    EXPECT_GE(expectHueAlong(image, projection, boxEdges(), Hue::White, 0.05, 0.95, 2), 100);
    // At this zoom the x axis runs to the right of the origin and y down the screen.
    EXPECT_GE(expectHueAlong(image, projection, {axis({1, 0, 0})}, Hue::Red, 0.4, 0.9, 1), 10);
    EXPECT_GE(expectHueAlong(image, projection, {axis({0, 1, 0})}, Hue::Blue, 0.4, 0.9, 1), 10);
    expectBlackAt(image, projection, {{10, 7.5, 50}, {-10, -7.5, 50}, {10, -7.5, 50}, {-10, 7.5, 50}, {0, 15, 30},
                                      {0, -15, 30}, {20, 0, 30}, {-20, 0, 30}, {3, 3, 0}});
}

TEST_F(Frame, ZoomedFarInShowsAllThreeAxisColours)
{
    // The z axis points almost straight away from the camera; only a strong zoom
    // shows it as a short yellow line running up the screen.
    const Mat4 projection = view(true, 0.01);
    const Image image = drawnFrame();
    EXPECT_GE(expectHueAlong(image, projection, {axis({1, 0, 0})}, Hue::Red, 0.05, 0.95, 1), 5);
    EXPECT_GE(expectHueAlong(image, projection, {axis({0, 1, 0})}, Hue::Blue, 0.05, 0.95, 1), 4);
    EXPECT_GE(expectHueAlong(image, projection, {axis({0, 0, 1})}, Hue::Yellow, 0.5, 1.0, 1), 10);
}

TEST_F(Frame, OrthographicSeesTheBoxFromAboveWithYUp)
{
    const Mat4 projection = view(false, 1.25);
    const Image image = drawnFrame();
    EXPECT_GE(expectHueAlong(image, projection, boxEdges(), Hue::White, 0.05, 0.95, 2), 200);
    EXPECT_GE(expectHueAlong(image, projection, {axis({1, 0, 0})}, Hue::Red, 0.4, 0.9, 1), 10);
    EXPECT_GE(expectHueAlong(image, projection, {axis({0, 1, 0})}, Hue::Blue, 0.4, 0.9, 1), 10);
    expectBlackAt(image, projection, {{10, 7.5, 0}, {-10, -7.5, 0}, {-3, -3, 0}, {22, 0, 0}, {0, 17, 0}});
    // Nothing outside the box's outline.
    const Image::Extent box = image.extentOf(Hue::White);
    const WindowPoint low = project(projection, {-20, -15, 0});
    const WindowPoint high = project(projection, {20, 15, 0});
    EXPECT_NEAR(box.minX, low.x, 3);
    EXPECT_NEAR(box.maxX, high.x, 3);
    EXPECT_NEAR(box.minY, low.y, 3);
    EXPECT_NEAR(box.maxY, high.y, 3);
}

TEST_F(Frame, WithLightingOffEverythingIsWhite)
{
    setLighting(false);
    const Mat4 projection = view(true, 0.8);
    const Image image = drawnFrame();
    EXPECT_GE(expectHueAlong(image, projection, {axis({1, 0, 0}), axis({0, 1, 0})}, Hue::White, 0.4, 0.9, 1), 20);
    EXPECT_EQ(image.count(Hue::Red), 0);
    EXPECT_EQ(image.count(Hue::Blue), 0);
}

TEST_F(Frame, LeavesTheAxisLineWidthAndYellowMaterialAndAnIdentityModelview)
{
    drawFrame();
    EXPECT_EQ(getFloat(GL_LINE_WIDTH), 3.0F);
    EXPECT_TRUE(sameBits(getMaterial(GL_FRONT, GL_DIFFUSE), {1, 1, 0, 1}));
    EXPECT_EQ(readMatrix(GL_MODELVIEW_MATRIX), identity());
    EXPECT_EQ(getInteger(GL_MODELVIEW_STACK_DEPTH), 1);
}

TEST_F(Frame, AdvancesTheFieldByFrameDeltaOncePerFrame)
{
    settings.solidCount = 35;
    drawFrame();
    ASSERT_EQ(bodies().size(), 35U);
    std::vector<float> angles;
    for (const auto& body : bodies()) {
        body->position.z = 0; // well clear of the floor
        angles.push_back(body->angle);
    }
    frameDelta = 0.02F;
    drawFrame();
    ASSERT_EQ(bodies().size(), 35U);
    for (std::size_t i = 0; i < angles.size(); ++i) {
        const Solid& body = *bodies()[i];
        EXPECT_EQ(bits(body.angle), bits(static_cast<float>(static_cast<double>(0.02F) * body.spinRate + angles[i])))
            << "body " << i;
    }
}

TEST_F(Frame, SurvivesAZeroHeightWindowAndDrawsAgainAfterward)
{
    settings.solidCount = 35;
    onReshape(640, 0);
    drawFrame();
    onReshape(0, 0);
    drawFrame();
    view(true, 0.8);
    EXPECT_GT(drawnFrame().countLit(), 1000);
}

// GL objects live as long as the context, so LeakSanitizer never sees one that frames
// keep making: every display list and texture name a run of frames left behind is
// looked for. Bodies fall out and are replaced meanwhile, so every kind is drawn.
TEST_F(Frame, ManyFramesLeaveNoDisplayListOrTexture)
{
    settings.solidCount = 35;
    frameDelta = 0.05F;
    for (int frame = 0; frame < 300; ++frame) {
        drawFrame();
    }
    const GLuint probe = glGenLists(1);
    ASSERT_NE(probe, 0U);
    glDeleteLists(probe, 1);
    std::vector<GLuint> lists;
    std::vector<GLuint> textures;
    for (GLuint name = 1; name <= probe + 1024; ++name) {
        if (glIsList(name) == GL_TRUE) {
            lists.push_back(name);
        }
        if (glIsTexture(name) == GL_TRUE) {
            textures.push_back(name);
        }
    }
    EXPECT_TRUE(lists.empty()) << lists.size() << " display lists, the first " << lists.front();
    EXPECT_TRUE(textures.empty()) << textures.size() << " textures, the first " << textures.front();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// --- a whole frame with bodies in the field, as the program hands it to OpenGL ---

// Three bodies set up so that each leaves something different behind: a filled
// cylinder, a wireframe teapot, and last a green wireframe sphere. The program's bodies
// all draw their wireframes 2 wide, as the box is; widths of their own show whose width
// a primitive is drawn with. Angle 0 and frameDelta 0 keep every transform an exact
// translation.
struct PlacedBody {
    SolidKind kind;
    bool filled;
    Vector3 color;
    float lineWidth;
    Vector3 position;
    float centerOffsetZ;
    Vector3 spinAxis;
};

constexpr std::array<PlacedBody, 3> placedBodies{{
    {Cylinder, true, {1.0F, 0.0F, 0.0F}, 2.0F, {-6.0F, 2.0F, 4.0F}, -1.5F, {1.0F, 0.0F, 0.0F}},
    {Teapot, false, {0.0F, 0.0F, 1.0F}, 4.0F, {0.0F, -4.0F, 0.0F}, 0.0F, {0.0F, 0.6F, 0.8F}},
    {Sphere, false, {0.0F, 1.0F, 0.0F}, 5.0F, {6.0F, 2.0F, -4.0F}, 0.0F, {0.0F, 0.0F, 1.0F}},
}};

void placeBodies()
{
    ASSERT_EQ(bodies().size(), placedBodies.size());
    for (std::size_t i = 0; i < placedBodies.size(); ++i) {
        const PlacedBody& p = placedBodies[i];
        Solid& body = *bodies()[i];
        body.kind = p.kind;
        body.filled = p.filled;
        body.color = p.color;
        body.lineWidth = p.lineWidth;
        body.position = p.position;
        body.centerOffset = {0.0F, 0.0F, p.centerOffsetZ};
        body.scale = {1.0F, 1.0F, 1.0F};
        body.angle = 0.0F;
        body.spinAxis = p.spinAxis;
    }
}

// One frame of the three placed bodies, call by call: the box and axes, then each body
// in field order in its colour, then flush and swap. A filled body keeps the width
// before it; a wireframe sets its own.
Calls expectedFrame()
{
    Calls frame = frameOpening(GL_MODELVIEW);
    const std::array<std::string, 3> transforms{translateScale({-6, 2, 2.5}, {1, 1, 1}),
                                                translateScale({0, -4, 0}, {1, 1, 1}),
                                                translateScale({6, 2, -4}, {1, 1, 1})};
    const std::array<float, 3> widths{3, 4, 5};
    for (std::size_t i = 0; i < placedBodies.size(); ++i) {
        const PlacedBody& p = placedBodies[i];
        const Vector3 c = p.color;
        const DrawState state{widths[i], {c.x, c.y, c.z, 1}, transforms[i], 2, GL_MODELVIEW, GL_FILL, true};
        BodyDraw body{p.position, 0, p.spinAxis, {1, 1, 1}, {0, 0, p.centerOffsetZ}, c, std::nullopt,
                      shapeCalls(p.kind, !p.filled, fieldGeometry)};
        if (!p.filled) {
            body.wireWidth = p.lineWidth;
        }
        append(frame, bodyCalls(body, describe(state)));
    }
    append(frame, frameClosing());
    return frame;
}

class FrameWithBodies : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        settings.solidCount = static_cast<std::int32_t>(placedBodies.size());
        drawFrame(); // fills the field; frameDelta is 0, so nothing moves
        placeBodies();
    }
};

TEST_F(FrameWithBodies, BoxAxesThenBodiesAndNothingLeftForTheNextBox)
{
    // The second frame's box follows the green width-5 wireframe that ended the first.
    Calls twoFrames = expectedFrame();
    append(twoFrames, expectedFrame());
    CallLog log;
    drawFrame();
    drawFrame();
    EXPECT_TRUE(sameCalls(log.lines(), twoFrames));
}

TEST_F(FrameWithBodies, NextFrameShowsTheGreyBoxAndAxesBesideTheBodies)
{
    drawFrame();
    const Image image = drawnFrame();
    const Mat4 projection = expectedProjection(true, 0.8, 4.0 / 3.0);
    EXPECT_GE(expectHueAlong(image, projection, boxEdges(), Hue::White, 0.05, 0.95, 2), 100);
    EXPECT_GE(expectHueAlong(image, projection, {axis({1, 0, 0})}, Hue::Red, 0.4, 0.9, 1), 10);
    EXPECT_GE(expectHueAlong(image, projection, {axis({0, 1, 0})}, Hue::Blue, 0.4, 0.9, 1), 10);
    // Each body in its own colour at its place: red, blue, green. The open tube is seen
    // along its axis, as a ring about 13 pixels out.
    const std::array<Hue, 3> hues{Hue::Red, Hue::Blue, Hue::Green};
    for (std::size_t i = 0; i < placedBodies.size(); ++i) {
        const Vector3 p = placedBodies[i].position;
        const WindowPoint at = project(projection, {p.x, p.y, p.z});
        EXPECT_TRUE(image.hueNear(hues[i], at.x, at.y, 16)) << "no " << hueName(hues[i]) << " near body " << i;
    }
}

} // namespace
} // namespace gltest

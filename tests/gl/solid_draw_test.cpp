// Solid::draw in the real context: each kind in both styles drawn at the body's place
// in its colour, the line width and matrices it leaves, and the shapes' sizes, read
// back from the back buffer (nothing here swaps).

#include "app/callbacks.h"
#include "app/settings.h"
#include "gl_fixture.h"
#include "render/lighting.h"
#include "solids/solid.h"

#include <GL/freeglut.h>
#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace gltest {
namespace {

constexpr Vector3 green{0, 1, 0};
constexpr int greenChannel = 1;

// The field's geometry; the kind is set afterwards and the radius recomputed, as
// randomize does for every body of the field.
Solid fieldBody(std::int32_t kind)
{
    Solid body(Sphere, 1.0F, 32, 16, static_cast<float>(std::sqrt(4.0 / 3.0)), 0.3F, 1.0F, 1.0F, 3.0F);
    body.kind = kind;
    body.updateBoundingRadius();
    body.color = green;
    body.angle = 0;
    body.spinAxis = {0, 0, 1};
    return body;
}

Image drawAlone(const Solid& body, int forceWire = 0)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    body.draw(forceWire);
    return Image::read(GL_BACK);
}

class SolidDrawing : public SceneTest {
protected:
    // Orthographic at zoom 0.25: x from -5 to 5 and y from -3.75 to 3.75, 64 pixels to
    // the unit both ways, seen from +z.
    static Mat4 orthographicView()
    {
        return view(false, 0.25);
    }

    static Mat4 perspectiveView() { return view(true, 0.8); }

    static Mat4 view(bool perspectiveView, double zoom)
    {
        settings.perspective = perspectiveView;
        settings.zoom = zoom;
        onReshape(windowWidth, windowHeight);
        return expectedProjection(perspectiveView, zoom, 4.0 / 3.0);
    }
};

struct ScreenBox {
    double minX;
    double maxX;
    double minY;
    double maxY;
};

// Where a cube of half size r around the point lands on the screen.
ScreenBox screenBoxAround(const Mat4& projection, Point c, double r)
{
    ScreenBox box{1e9, -1e9, 1e9, -1e9};
    for (double dx : {-r, r}) {
        for (double dy : {-r, r}) {
            for (double dz : {-r, r}) {
                const WindowPoint p = project(projection, {c.x + dx, c.y + dy, c.z + dz});
                box = {std::min(box.minX, p.x), std::max(box.maxX, p.x), std::min(box.minY, p.y),
                       std::max(box.maxY, p.y)};
            }
        }
    }
    return box;
}

// The body's colour and nothing else, within its bounding reach, centred near it.
// Green rules every pixel, but a scaled body is lit with scaled normals (there is no
// renormalisation), so its highlights may be paler than pure green.
void expectBodyAt(const Image& image, const Mat4& projection, Point position, double reach, int minimumPixels)
{
    const Image::Extent e = image.extentOfLit();
    EXPECT_GE(e.count, minimumPixels);
    EXPECT_EQ(image.countLitNotDominatedBy(greenChannel), 0) << "pixels in another colour than the body's";
    const ScreenBox outer = screenBoxAround(projection, position, reach);
    EXPECT_GE(e.minX, outer.minX - 2);
    EXPECT_LE(e.maxX + 1, outer.maxX + 2);
    EXPECT_GE(e.minY, outer.minY - 2);
    EXPECT_LE(e.maxY + 1, outer.maxY + 2);
    const ScreenBox inner = screenBoxAround(projection, position, 1.0);
    EXPECT_GE(e.centroidX, inner.minX);
    EXPECT_LE(e.centroidX, inner.maxX);
    EXPECT_GE(e.centroidY, inner.minY);
    EXPECT_LE(e.centroidY, inner.maxY);
}

struct KindCase {
    const char* name;
    std::int32_t kind;
};

constexpr KindCase kindCases[] = {
    {"Tetrahedron", Tetrahedron}, {"Cube", Cube},         {"Octahedron", Octahedron}, {"Dodecahedron", Dodecahedron},
    {"Icosahedron", Icosahedron}, {"Sphere", Sphere},     {"Cylinder", Cylinder},     {"Cone", Cone},
    {"Torus", Torus},             {"Teapot", Teapot},
};

struct PlacedCase {
    KindCase kind;
    bool perspectiveView;
};

class EachKind : public SolidDrawing, public ::testing::WithParamInterface<PlacedCase> {};

// No part of any kind, as the field builds it, reaches further than this from its
// centre (the cone's apex at about 2.37 is the furthest).
constexpr double reach = 2.45;

TEST_P(EachKind, DrawsBothStylesInItsColourAtItsPlace)
{
    const PlacedCase c = GetParam();
    const Mat4 projection = c.perspectiveView ? perspectiveView() : orthographicView();
    // Turned on its side, so that open and pointed shapes show their length.
    Solid body = fieldBody(c.kind.kind);
    body.position = c.perspectiveView ? Vector3{1.5F, -0.55F, -45.0F} : Vector3{1.5F, -1.0F, 0.0F};
    body.angle = 90;
    body.spinAxis = {1, 0, 0};
    const Point at{body.position.x, body.position.y, body.position.z};

    glLineWidth(5);
    body.filled = true;
    const Image filled = drawAlone(body);
    {
        SCOPED_TRACE("filled");
        expectBodyAt(filled, projection, at, reach, 300);
        EXPECT_EQ(getFloat(GL_LINE_WIDTH), 5.0F) << "the filled style sets no line width";
    }

    body.filled = false;
    glLineWidth(1);
    const Image wire = drawAlone(body);
    {
        SCOPED_TRACE("wireframe");
        expectBodyAt(wire, projection, at, reach, 100);
        EXPECT_EQ(getFloat(GL_LINE_WIDTH), 2.0F);
        // Lines only: the background shows through the body's outline (the densest
        // wireframes, the torus and the teapot, still leave about 2%).
        EXPECT_GE(filled.countLitWhereBlackIn(wire) * 100, filled.countLit());
        // The width is set before the shape is drawn, whatever it was.
        glLineWidth(6);
        EXPECT_TRUE(drawAlone(body) == wire);
    }
}

TEST_P(EachKind, RestoresAndSelectsTheModelview)
{
    const PlacedCase c = GetParam();
    c.perspectiveView ? perspectiveView() : orthographicView();
    Solid body = fieldBody(c.kind.kind);
    body.position = {0.5F, 0.25F, -3.0F};
    body.angle = 33;
    body.spinAxis = {0.6F, 0.0F, 0.8F};
    body.scale = {1.5F, 0.5F, 2.0F};
    const Mat4 projection = readMatrix(GL_PROJECTION_MATRIX);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(0.125, -0.25, 0.5);
    glRotated(10, 0, 1, 0);
    const Mat4 found = readMatrix(GL_MODELVIEW_MATRIX);
    for (bool filled : {true, false}) {
        SCOPED_TRACE(filled ? "filled" : "wireframe");
        body.filled = filled;
        glMatrixMode(GL_PROJECTION);
        body.draw(0);
        EXPECT_EQ(getInteger(GL_MATRIX_MODE), GL_MODELVIEW);
        EXPECT_EQ(readMatrix(GL_MODELVIEW_MATRIX), found);
        EXPECT_EQ(getInteger(GL_MODELVIEW_STACK_DEPTH), 1);
        EXPECT_EQ(readMatrix(GL_PROJECTION_MATRIX), projection);
        EXPECT_TRUE(sameBits(getMaterial(GL_FRONT, GL_DIFFUSE), {0, 1, 0, 1}));
    }
}

std::vector<PlacedCase> placedCases()
{
    std::vector<PlacedCase> cases;
    for (const KindCase& k : kindCases) {
        cases.push_back({k, false});
        cases.push_back({k, true});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Kinds, EachKind, ::testing::ValuesIn(placedCases()),
                         [](const ::testing::TestParamInfo<PlacedCase>& info) {
                             return std::string(info.param.kind.name) +
                                    (info.param.perspectiveView ? "Perspective" : "Orthographic");
                         });

// --- sizes and transforms, seen orthographically at 64 pixels per unit ---

constexpr double pixelsPerUnit = 64;

struct ExtentInUnits {
    double halfWidth;
    double halfHeight;
    double centreX;
    double centreY;
};

ExtentInUnits unitsOf(const Image::Extent& e)
{
    return {(e.maxX + 1 - e.minX) / 2.0 / pixelsPerUnit, (e.maxY + 1 - e.minY) / 2.0 / pixelsPerUnit,
            ((e.maxX + 1 + e.minX) / 2.0 - windowWidth / 2.0) / pixelsPerUnit,
            ((e.maxY + 1 + e.minY) / 2.0 - windowHeight / 2.0) / pixelsPerUnit};
}

struct RestCase {
    const char* name;
    std::int32_t kind;
    double halfExtent; // in x and in y, seen along z
    bool centreCovered;
};

// Unturned, at the origin. The torus (tube 0.3 on a ring of 1) shows a hole; with
// the two radii swapped it would not.
const RestCase restCases[] = {
    {"Sphere", Sphere, 1.0, true},
    {"Octahedron", Octahedron, 1.0, true},
    {"Cube", Cube, std::sqrt(4.0 / 3.0) / 2, true},
    {"Torus", Torus, 1.3, false},
    {"Cone", Cone, 1.0, true},
};

class AtRest : public SolidDrawing, public ::testing::WithParamInterface<RestCase> {};

TEST_P(AtRest, HasTheFieldGeometrysSize)
{
    const RestCase c = GetParam();
    orthographicView();
    const Solid body = fieldBody(c.kind);
    const Image image = drawAlone(body);
    const ExtentInUnits e = unitsOf(image.extentOfLit());
    constexpr double slack = 2.5 / pixelsPerUnit;
    EXPECT_NEAR(e.halfWidth, c.halfExtent, slack);
    EXPECT_NEAR(e.halfHeight, c.halfExtent, slack);
    EXPECT_NEAR(e.centreX, 0, slack);
    EXPECT_NEAR(e.centreY, 0, slack);
    const Hue centre = hueOf(image.at(windowWidth / 2, windowHeight / 2));
    EXPECT_EQ(centre != Hue::Black, c.centreCovered) << "centre pixel is " << hueName(centre);
}

INSTANTIATE_TEST_SUITE_P(Kinds, AtRest, ::testing::ValuesIn(restCases),
                         [](const ::testing::TestParamInfo<RestCase>& info) { return info.param.name; });

TEST_F(SolidDrawing, ShowsGlutsDodecahedronShrunkToCircumradiusOne)
{
    orthographicView();
    // GLUT's own dodecahedron, of circumradius sqrt(3), drawn here for comparison.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    setMaterialColor(green);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glutSolidDodecahedron();
    const ExtentInUnits glut = unitsOf(Image::read(GL_BACK).extentOfLit());
    const ExtentInUnits body = unitsOf(drawAlone(fieldBody(Dodecahedron)).extentOfLit());
    const double slack = 2.5 / pixelsPerUnit;
    EXPECT_NEAR(body.halfWidth, glut.halfWidth / std::sqrt(3.0), slack);
    EXPECT_NEAR(body.halfHeight, glut.halfHeight / std::sqrt(3.0), slack);
}

TEST_F(SolidDrawing, ScalesRotatesAndCentresACylinderInThatOrder)
{
    orthographicView();
    // Height 3 stretched to 6 along its axis, centred by -1.5 in its own scaled frame
    // (-3 in the world), then turned so that its axis runs along y.
    Solid body = fieldBody(Cylinder);
    body.scale = {1, 1, 2};
    body.position = {-2, 0.5F, 0};
    body.angle = 90;
    body.spinAxis = {1, 0, 0};
    const ExtentInUnits e = unitsOf(drawAlone(body).extentOfLit());
    constexpr double slack = 2.5 / pixelsPerUnit;
    EXPECT_NEAR(e.halfWidth, 1.0, slack);
    EXPECT_NEAR(e.halfHeight, 3.0, slack);
    EXPECT_NEAR(e.centreX, -2.0, slack);
    EXPECT_NEAR(e.centreY, 0.5, slack);
}

TEST_F(SolidDrawing, TurnsAConeAboutItsOwnPlaceWithTheApexOnTheRotatedAxis)
{
    orthographicView();
    // Base at z = -(1 - 0.5^0.3333) * 3 and apex 3 above it, in the cone's frame; 90
    // degrees about +x maps that z onto -y, about the body's own position.
    Solid body = fieldBody(Cone);
    body.position = {2, 1, 0};
    body.angle = 90;
    body.spinAxis = {1, 0, 0};
    const double base = -(1 - std::pow(0.5, 0.3333)) * 3;
    const Image::Extent got = drawAlone(body).extentOfLit();
    const double top = 1 - base;        // the base, seen edge on
    const double bottom = 1 - (base + 3); // the apex
    constexpr double slack = 3.0;
    EXPECT_NEAR(got.minX, (2 - 1) * pixelsPerUnit + windowWidth / 2.0, slack);
    EXPECT_NEAR(got.maxX + 1, (2 + 1) * pixelsPerUnit + windowWidth / 2.0, slack);
    EXPECT_NEAR(got.maxY + 1, top * pixelsPerUnit + windowHeight / 2.0, slack);
    EXPECT_NEAR(got.minY, bottom * pixelsPerUnit + windowHeight / 2.0, slack);
}

TEST_F(SolidDrawing, AFilledCylinderAfterAWireOneIsFilled)
{
    orthographicView();
    Solid body = fieldBody(Cylinder);
    body.angle = 90;
    body.spinAxis = {1, 0, 0};
    const Image filledFirst = drawAlone(body);
    body.filled = false;
    const Image wire = drawAlone(body);
    body.filled = true;
    const Image filledAfterWire = drawAlone(body);
    EXPECT_LT(wire.countLit(), filledFirst.countLit() * 9 / 10);
    EXPECT_TRUE(filledAfterWire == filledFirst);
    body.filled = false;
    EXPECT_TRUE(drawAlone(body) == wire);
}

TEST_F(SolidDrawing, ANonzeroForceWireDrawsAFilledBodyAsItsWireframe)
{
    orthographicView();
    for (const std::int32_t kind : {Cube, Sphere, Cylinder, Teapot}) {
        SCOPED_TRACE(kind);
        Solid body = fieldBody(kind);
        body.angle = 50;
        body.spinAxis = {0.6F, 0.8F, 0};
        body.filled = false;
        const Image wire = drawAlone(body);
        for (int forceWire : {1, -1, 7}) {
            body.filled = true;
            glLineWidth(5);
            EXPECT_TRUE(drawAlone(body, forceWire) == wire) << "forceWire " << forceWire;
            EXPECT_EQ(getFloat(GL_LINE_WIDTH), 2.0F);
            body.filled = false;
            EXPECT_TRUE(drawAlone(body, forceWire) == wire) << "a wireframe body, forceWire " << forceWire;
        }
    }
}

TEST_F(SolidDrawing, UsesTheBodysOwnLineWidthForItsWireframe)
{
    orthographicView();
    Solid body = fieldBody(Sphere);
    body.filled = false;
    body.lineWidth = 3.5F;
    drawAlone(body);
    EXPECT_EQ(getFloat(GL_LINE_WIDTH), 3.5F);
}

TEST_F(SolidDrawing, AKindOutsideTheTableDrawsNothingButStillSetsItsColour)
{
    orthographicView();
    for (const std::int32_t kind : {-1, 10, 1000, std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::max()}) {
        for (const bool filled : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "kind " << kind << (filled ? " filled" : " wireframe"));
            Solid body = fieldBody(Sphere);
            body.kind = kind;
            body.color = {0.3F, 0.6F, 0.9F};
            body.filled = filled;
            glLineWidth(5);
            glMatrixMode(GL_PROJECTION);
            const Image image = drawAlone(body);
            EXPECT_EQ(image.countLit(), 0);
            EXPECT_TRUE(sameBits(getMaterial(GL_FRONT, GL_AMBIENT), {0.3F, 0.6F, 0.9F, 1}));
            EXPECT_TRUE(sameBits(getMaterial(GL_FRONT, GL_DIFFUSE), {0.3F, 0.6F, 0.9F, 1}));
            EXPECT_EQ(getFloat(GL_LINE_WIDTH), filled ? 5.0F : 2.0F);
            EXPECT_EQ(getInteger(GL_MATRIX_MODE), GL_MODELVIEW);
            EXPECT_EQ(readMatrix(GL_MODELVIEW_MATRIX), identity());
        }
    }
}

TEST_F(SolidDrawing, ClampsTheBodysColourThroughTheMaterial)
{
    orthographicView();
    Solid body = fieldBody(Sphere);
    body.color = {-3.0F, 7.0F, std::numeric_limits<float>::quiet_NaN()};
    const Image image = drawAlone(body);
    EXPECT_TRUE(sameBits(getMaterial(GL_FRONT, GL_DIFFUSE), {0, 1, 0, 1}));
    EXPECT_GT(image.count(Hue::Green), 1000);
    EXPECT_EQ(image.countLitNotDominatedBy(greenChannel), 0);
}

} // namespace
} // namespace gltest

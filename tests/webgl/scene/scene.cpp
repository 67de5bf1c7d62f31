/*
 * Draws a fixed picture with immediate-mode GL in the current context and lists the window points
 * at which to read it. One function covers the view with a near white quad; the other sets its
 * state, clears and runs the drawing helpers in turn. The helpers share GL's state: the normal,
 * material, line width and depth test that one leaves carry into the next, so their order is part
 * of the picture. The orthographic view makes one scene unit one pixel.
 */
#include "scene.h"

#include <GL/freeglut.h>
#include <GL/glu.h>

#include <array>

namespace {

using Rgba = std::array<GLfloat, 4>;

// Light positions pass through the modelview matrix current at the call, so that must be the
// identity here. A fourth component of 0 makes each a direction.
void lights()
{
    const Rgba specular{0.6F, 0.6F, 0.6F, 1.0F};
    const GLfloat shininess[] = {2.0F};
    const Rgba ambient{0.75F, 0.75F, 0.75F, 1.0F};
    struct Light {
        GLenum id;
        Rgba ambient, position, colour;
    };
    const std::array<Light, 4> table{{{GL_LIGHT0, {0.1F, 0.1F, 0.1F, 1}, {-1, -0.5F, -1, 0}, {0.1F, 0.1F, 0.4F, 1}},
                                      {GL_LIGHT1, {0, 0, 0, 0}, {1, -0.5F, -1, 0}, {0.4F, 0.1F, 0.1F, 1}},
                                      {GL_LIGHT2, {0, 0, 0, 0}, {0, 1, -1, 0}, {0.1F, 0.4F, 0.1F, 1}},
                                      {GL_LIGHT3, {0, 0, 0, 0}, {0, 0, 1, 0}, {0.25F, 0.25F, 0.25F, 1}}}};
    glEnable(GL_LIGHTING);
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular.data());
    glMaterialfv(GL_FRONT, GL_SHININESS, shininess);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient.data());
    for (const Light& l : table) {
        glEnable(l.id);
        glLightfv(l.id, GL_AMBIENT, l.ambient.data());
        glLightfv(l.id, GL_POSITION, l.position.data());
        glLightfv(l.id, GL_DIFFUSE, l.colour.data());
        glLightfv(l.id, GL_SPECULAR, l.colour.data());
    }
}

// With lighting on, the material decides the colour, so it is set here. GL allows this between
// glBegin and glEnd, where quads calls it.
void colour(float r, float g, float b)
{
    const Rgba c{r, g, b, 1.0F};
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, c.data());
}

// Quads, each vertex with its own normal: flat shading shows the last one's colour.
void quads()
{
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        // Left edges fall at -150, -110, -70 and -30; each quad is 30 wide, leaving gaps of 10.
        const auto x = static_cast<float>(-150 + i * 40);
        colour(0.9F, 0.3F + 0.15F * static_cast<float>(i), 0.2F);
        glNormal3f(0.0F, 0.0F, 1.0F);
        glVertex3f(x, 50.0F, 0.0F);
        glNormal3f(0.5F, 0.0F, 1.0F);
        glVertex3f(x + 30.0F, 50.0F, 0.0F);
        glNormal3f(0.0F, 0.7F, 0.7F);
        glVertex3f(x + 30.0F, 100.0F, 0.0F);
        glNormal3f(-0.3F * static_cast<float>(i), -0.8F, 0.5F);
        glVertex3f(x, 100.0F, 0.0F);
    }
    glEnd();
}

// Two triangles crossing in depth: where they overlap the nearer shows.
void crossingTriangles()
{
    // One normal serves both triangles. At (55, 55) green has z of about -4.2 and blue 4.0, so
    // blue shows; at (105, 55) green has 4.2 and blue -0.1, so green shows.
    glNormal3f(0.2F, 0.3F, 1.0F);
    colour(0.2F, 0.9F, 0.3F);
    glBegin(GL_TRIANGLES);
    glVertex3f(20.0F, 20.0F, -10.0F);
    glVertex3f(140.0F, 20.0F, 10.0F);
    glVertex3f(80.0F, 110.0F, 0.0F);
    glEnd();
    colour(0.3F, 0.2F, 0.95F);
    glBegin(GL_TRIANGLES);
    glVertex3f(20.0F, 90.0F, 5.0F);
    glVertex3f(140.0F, 90.0F, -5.0F);
    glVertex3f(80.0F, 0.0F, 5.0F);
    glEnd();
}

void wideLines()
{
    // The lines give no normal, so they are lit with the one crossingTriangles set.
    glLineWidth(7.0F);
    colour(1.0F, 1.0F, 0.0F);
    glBegin(GL_LINES);
    glVertex3d(-150.0, -20.0, 0.0);
    glVertex3d(-20.0, -20.0, 0.0);
    glEnd();
    glLineWidth(5.0F);
    colour(0.8F, 0.8F, 0.8F);
    // The loop's closing edge, from (-30, -50) to (-150, -100), has its middle at (-90, -75), the
    // sample at window (70, 45).
    glBegin(GL_LINE_LOOP);
    glVertex3d(-150.0, -100.0, 0.0);
    glVertex3d(-30.0, -100.0, 0.0);
    glVertex3d(-30.0, -50.0, 0.0);
    glEnd();
}

void shapes()
{
    colour(0.95F, 0.5F, 0.8F);
    glPushMatrix();
    glTranslatef(80.0F, -60.0F, 0.0F);
    glRotatef(30.0F, 1.0F, 0.5F, 0.0F);
    glutSolidSphere(40.0, 32, 16);
    glPopMatrix();
}

// A point, one pixel as GL draws it by default.
void point()
{
    colour(1.0F, 0.5F, 0.0F);
    glNormal3f(0.0F, 0.0F, 1.0F);
    glBegin(GL_POINTS);
    // In the window this is (300.3, 220.2), inside pixel (300, 220), so the sample beside it must
    // stay background.
    glVertex3f(140.3F, 100.2F, 0.0F);
    glEnd();
}

// Behind the sphere, but drawn with the depth test off: it shows over it.
void overlay()
{
    // The test stays off afterwards, so this must be drawn last; both frame functions turn it on
    // again.
    glDisable(GL_DEPTH_TEST);
    colour(0.1F, 0.8F, 0.9F);
    glNormal3f(0.0F, 0.0F, 1.0F);
    glBegin(GL_TRIANGLES);
    glVertex3f(60.0F, -110.0F, -40.0F);
    glVertex3f(120.0F, -110.0F, -40.0F);
    glVertex3f(90.0F, -70.0F, -40.0F);
    glEnd();
}

} // namespace

void drawStaleFrame()
{
    // White, nearest of all: only the scene's clear of colour and depth removes it.
    glViewport(0, 0, sceneWidth, sceneHeight);
    // Unlit, the quad takes the current colour, which is white by default and never set here.
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBegin(GL_QUADS);
    // With both matrices the identity, z of -0.99 becomes depth 0.005; the sphere's nearest
    // possible z, 40, only reaches 0.1.
    glVertex3f(-1.0F, -1.0F, -0.99F);
    glVertex3f(1.0F, -1.0F, -0.99F);
    glVertex3f(1.0F, 1.0F, -0.99F);
    glVertex3f(-1.0F, 1.0F, -0.99F);
    glEnd();
}

void drawScene()
{
    glViewport(0, 0, sceneWidth, sceneHeight);
    glClearColor(0.0F, 0.0F, 0.0F, 0.0F);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LINE_SMOOTH);
    glShadeModel(GL_FLAT);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-160.0, 160.0, -120.0, 120.0, -50.0, 50.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    lights();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    quads();
    crossingTriangles();
    wideLines();
    shapes();
    point();
    overlay();
    glFlush();
}

// Window coordinates are the scene's plus (160, 120).
std::vector<SamplePoint> samplePoints()
{
    // The first quad's centre, (-135, 75), becomes (25, 195).
    std::vector<SamplePoint> points{
        {"background", 5, 5},
        {"first quad", 25, 195},
        {"second quad", 65, 195},
        {"third quad", 105, 195},
        {"fourth quad", 145, 195},
        {"the nearer triangle where the two cross, left (blue)", 215, 175},
        {"the nearer triangle where the two cross, right (green)", 265, 175},
        {"the green triangle alone", 240, 222},
        {"the blue triangle alone", 240, 128},
        {"the middle of the 7-pixel line", 75, 100},
        {"the 7-pixel line, 3 pixels below its middle", 75, 97},
        {"the 7-pixel line, 3 pixels above its middle", 75, 103},
        {"the 5-pixel loop's bottom edge", 70, 20},
        {"the 5-pixel loop's closing edge", 70, 45},
        {"the sphere, near its left rim", 206, 61},
        {"the sphere, near its top", 243, 96},
        {"the sphere, low right", 268, 36},
        {"the triangle drawn over the sphere without the depth test", 250, 25},
        {"the point", 300, 220},
        {"beside the point", 301, 220},
    };
    return points;
}

/*
 * Draws one frame into the back buffer and then shows it: the box edges sized from settings, three
 * unit axis lines from the origin, and last the field, which is advanced within the same call.
 * Material colour and line width persist as GL state, so the box and the axes each set their own
 * before drawing.
 */
#include "render/frame.h"

#include "app/settings.h"
#include "field/field.h"
#include "render/lighting.h"

#include <GL/freeglut.h>

#include <array>

namespace {

constexpr Vector3 boxGrey{0.8F, 0.8F, 0.8F};
constexpr Vector3 axisRedX{1.0F, 0.0F, 0.0F};
constexpr Vector3 axisBlueY{0.0F, 0.0F, 1.0F};
constexpr Vector3 axisYellowZ{1.0F, 1.0F, 0.0F};

struct Corner {
    double x;
    double y;
    double z;
};

using Loop = std::array<Corner, 4>;

// Corners as signs of the half extents. Floor, top and the two y sides: together all
// twelve edges, the four along x twice.
constexpr std::array<Loop, 4> boxLoops{{
    {{{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}}},
    {{{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}},
    {{{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}}},
    {{{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}}},
}};

void drawBoxEdges(double x, double y, double z)
{
    for (const Loop& loop : boxLoops) {
        glBegin(GL_LINE_LOOP);
        for (const Corner& c : loop) {
            // A sign times a half extent: with x = 2, the signs -1 and 1 give -2 and 2, so the box
            // is centred on the origin and 4 wide.
            glVertex3d(c.x * x, c.y * y, c.z * z);
        }
        glEnd();
    }
}

void drawAxes()
{
    glBegin(GL_LINES);
    setMaterialColor(axisRedX);
    glVertex3d(0.0, 0.0, 0.0);
    glVertex3d(1.0, 0.0, 0.0);
    setMaterialColor(axisBlueY);
    glVertex3d(0.0, 0.0, 0.0);
    glVertex3d(0.0, 1.0, 0.0);
    setMaterialColor(axisYellowZ);
    glVertex3d(0.0, 0.0, 0.0);
    glVertex3d(0.0, 0.0, 1.0);
    glEnd();
}

} // namespace

void drawFrame()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    setMaterialColor(boxGrey);
    glLineWidth(2.0F);
    drawBoxEdges(settings.boxHalfX, settings.boxHalfY, settings.boxHalfZ);
    glLineWidth(3.0F);
    drawAxes();
    advanceField();
    glFlush();
    glutSwapBuffers();
}

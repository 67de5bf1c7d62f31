/*
 * Draws a body by using its kind to pick a pair of shape functions, one filled and one wire, and
 * calling one of them under a pushed modelview matrix. The transform comes from the body's own
 * position, spin, scale and centring offset and is popped afterwards, so one body's placement does
 * not leak into the next. Cylinders share one GLU quadric, which must exist before either cylinder
 * function runs.
 */
#include "render/lighting.h"
#include "solids/solid.h"

#include <GL/freeglut.h>
#include <GL/glu.h>

#include <array>

void wireCylinder(double baseRadius, double topRadius, double height, int slices, int stacks)
{
    // The quadric is shared by every cylinder, so its style is set on every call.
    gluQuadricDrawStyle(cylinderQuadric, GLU_LINE);
    gluQuadricNormals(cylinderQuadric, GLU_SMOOTH);
    gluCylinder(cylinderQuadric, baseRadius, topRadius, height, slices, stacks);
}

void solidCylinder(double baseRadius, double topRadius, double height, int slices, int stacks)
{
    gluQuadricDrawStyle(cylinderQuadric, GLU_FILL);
    gluQuadricNormals(cylinderQuadric, GLU_SMOOTH);
    // gluCylinder builds only the side wall, from z = 0 to z = height, with open ends; a z offset
    // of -0.5 * height centres it.
    gluCylinder(cylinderQuadric, baseRadius, topRadius, height, slices, stacks);
}

namespace {

using ShapeCall = void (*)(const Solid&);

struct ShapeCalls {
    ShapeCall filled;
    ShapeCall wire;
};

// Indexed by SolidKind; arguments stand in GLUT's own parameter order (the torus takes
// the tube radius first, then the ring radius, sides and rings).
constexpr std::array<ShapeCalls, 10> shapeCalls{{
    {[](const Solid&) { glutSolidTetrahedron(); }, [](const Solid&) { glutWireTetrahedron(); }},
    {[](const Solid& s) { glutSolidCube(s.edge); }, [](const Solid& s) { glutWireCube(s.edge); }},
    {[](const Solid&) { glutSolidOctahedron(); }, [](const Solid&) { glutWireOctahedron(); }},
    {[](const Solid&) { glutSolidDodecahedron(); }, [](const Solid&) { glutWireDodecahedron(); }},
    {[](const Solid&) { glutSolidIcosahedron(); }, [](const Solid&) { glutWireIcosahedron(); }},
    {[](const Solid& s) { glutSolidSphere(s.radius, s.slices, s.stacks); },
     [](const Solid& s) { glutWireSphere(s.radius, s.slices, s.stacks); }},
    {[](const Solid& s) { solidCylinder(s.baseRadius, s.topRadius, s.height, s.slices, s.stacks); },
     [](const Solid& s) { wireCylinder(s.baseRadius, s.topRadius, s.height, s.slices, s.stacks); }},
    {[](const Solid& s) { glutSolidCone(s.baseRadius, s.height, s.slices, s.stacks); },
     [](const Solid& s) { glutWireCone(s.baseRadius, s.height, s.slices, s.stacks); }},
    {[](const Solid& s) { glutSolidTorus(s.innerRadius, s.radius, s.slices, s.stacks); },
     [](const Solid& s) { glutWireTorus(s.innerRadius, s.radius, s.slices, s.stacks); }},
    {[](const Solid& s) { glutSolidTeapot(s.radius); }, [](const Solid& s) { glutWireTeapot(s.radius); }},
}};

} // namespace

void Solid::draw(int forceWire) const
{
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // GL applies the last call to a vertex first: a point is centred, scaled, turned by angle
    // degrees about spinAxis, then moved to position. Scaling before the turn keeps a stretch
    // fixed to the body as it spins.
    glTranslatef(position.x, position.y, position.z);
    glRotatef(angle, spinAxis.x, spinAxis.y, spinAxis.z);
    glScalef(scale.x, scale.y, scale.z);
    // After the scale, so the offset centres the shape in its own frame.
    glTranslatef(centerOffset.x, centerOffset.y, centerOffset.z);
    setMaterialColor(color);
    const bool wire = !filled || forceWire != 0;
    if (wire) {
        // The matrix pop does not restore this width, so it carries over to whatever is drawn
        // next.
        glLineWidth(lineWidth);
    }
    // A kind outside 0 to 9 skips the call but still reaches glPopMatrix, which keeps the matrix
    // stack balanced.
    if (kind >= 0 && static_cast<std::size_t>(kind) < shapeCalls.size()) {
        const ShapeCalls& calls = shapeCalls[static_cast<std::size_t>(kind)];
        (wire ? calls.wire : calls.filled)(*this);
    }
    glPopMatrix();
}

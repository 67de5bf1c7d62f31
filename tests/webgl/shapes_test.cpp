// GLUT's and GLU's shapes as the layer receives them against what the system's freeglut
// and GLU send to Mesa, bit for bit: every primitive's mode and every vertex's position
// and normal, in order. The system libraries' calls into libGL come through this
// binary's own definitions of those functions (gl_interposer.cpp), which log them and
// pass them on.

#include "apis.h"
#include "gl_interposer.h"

#include "context.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using webgltest::Api;

// One shape and how to draw it. The calls go through the Api table passed in, so the same lambda
// runs once against Mesa and once against the layer. The quadric is a parameter because each
// library must be given the one it made itself; the GLUT shapes ignore it.
struct ShapeCase {
    std::string name;
    std::function<void(const Api&, GLUquadric*)> draw;
};

std::vector<ShapeCase> shapeCases()
{
    // About 1.1547. Half the cube's diagonal is edge * sqrt(3) / 2 = 1, so its corners lie on the
    // unit sphere. The lambdas copy the value, since they outlive this function.
    const double cubeEdge = std::sqrt(4.0 / 3.0);
    return {
        {"solid tetrahedron", [](const Api& gl, GLUquadric*) { gl.glutSolidTetrahedron(); }},
        {"wire tetrahedron", [](const Api& gl, GLUquadric*) { gl.glutWireTetrahedron(); }},
        {"solid cube", [=](const Api& gl, GLUquadric*) { gl.glutSolidCube(cubeEdge); }},
        {"wire cube", [=](const Api& gl, GLUquadric*) { gl.glutWireCube(cubeEdge); }},
        {"solid octahedron", [](const Api& gl, GLUquadric*) { gl.glutSolidOctahedron(); }},
        {"wire octahedron", [](const Api& gl, GLUquadric*) { gl.glutWireOctahedron(); }},
        {"solid dodecahedron", [](const Api& gl, GLUquadric*) { gl.glutSolidDodecahedron(); }},
        {"wire dodecahedron", [](const Api& gl, GLUquadric*) { gl.glutWireDodecahedron(); }},
        {"solid icosahedron", [](const Api& gl, GLUquadric*) { gl.glutSolidIcosahedron(); }},
        {"wire icosahedron", [](const Api& gl, GLUquadric*) { gl.glutWireIcosahedron(); }},
        {"solid sphere", [](const Api& gl, GLUquadric*) { gl.glutSolidSphere(1.0, 32, 16); }},
        {"wire sphere", [](const Api& gl, GLUquadric*) { gl.glutWireSphere(1.0, 32, 16); }},
        {"solid sphere, few slices", [](const Api& gl, GLUquadric*) { gl.glutSolidSphere(0.7, 3, 2); }},
        {"solid cone", [](const Api& gl, GLUquadric*) { gl.glutSolidCone(1.0, 3.0, 32, 16); }},
        {"wire cone", [](const Api& gl, GLUquadric*) { gl.glutWireCone(1.0, 3.0, 32, 16); }},
        {"solid torus", [](const Api& gl, GLUquadric*) { gl.glutSolidTorus(0.3, 1.0, 32, 16); }},
        {"wire torus", [](const Api& gl, GLUquadric*) { gl.glutWireTorus(0.3, 1.0, 32, 16); }},
        {"solid teapot", [](const Api& gl, GLUquadric*) { gl.glutSolidTeapot(1.0); }},
        {"wire teapot", [](const Api& gl, GLUquadric*) { gl.glutWireTeapot(1.0); }},
        {"filled cylinder", [](const Api& gl, GLUquadric* q) {
             // A quadric keeps its draw style and normals between cases, so each cylinder sets
             // both and does not depend on the case before it.
             gl.gluQuadricDrawStyle(q, GLU_FILL);
             gl.gluQuadricNormals(q, GLU_SMOOTH);
             gl.gluCylinder(q, 1.0, 1.0, 3.0, 32, 16);
         }},
        {"wire cylinder", [](const Api& gl, GLUquadric* q) {
             gl.gluQuadricDrawStyle(q, GLU_LINE);
             gl.gluQuadricNormals(q, GLU_SMOOTH);
             gl.gluCylinder(q, 1.0, 1.0, 3.0, 32, 16);
         }},
        {"filled cone of a cylinder", [](const Api& gl, GLUquadric* q) {
             gl.gluQuadricDrawStyle(q, GLU_FILL);
             gl.gluQuadricNormals(q, GLU_SMOOTH);
             // Unequal radii tilt the side, so the normals get a z part that the straight
             // cylinders above never test.
             gl.gluCylinder(q, 1.5, 0.25, 2.0, 5, 3);
         }},
    };
}

// Comparing the patterns is stricter than comparing floats: 0.0F and -0.0F are equal as floats but
// differ here, and a NaN matches itself.
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

TEST(Shapes, TheLayersShapesAreFreeglutsAndGlusBitForBit)
{
    GLUquadric* systemQuadric = gluNewQuadric();
    GLUquadric* layerQuadric = fixedgl_gluNewQuadric();
    std::size_t compared = 0;
    for (const ShapeCase& shape : shapeCases()) {
        SCOPED_TRACE(shape.name);
        // The log must cover the system's drawing alone, so it is stopped before the layer draws.
        webgltest::startLogging();
        shape.draw(webgltest::mesa, systemQuadric);
        const std::vector<fixedgl::InputPrimitive> want = webgltest::stopLogging();

        std::vector<fixedgl::InputPrimitive> got;
        // The layer records input vertices only while this hook is set, so it has to be in place
        // before the draw.
        fixedgl::context().onInput = [&got](const fixedgl::InputPrimitive& p) { got.push_back(p); };
        shape.draw(webgltest::layer, layerQuadric);
        // The hook refers to got, which dies at the end of this iteration; left set, the next
        // shape's system or layer calls could write through a dangling reference.
        fixedgl::context().onInput = nullptr;
        // Drawing also filled the layer's frame with batches. Taking the frame and dropping it
        // keeps the shapes from piling up in memory.
        fixedgl::context().takeFrame();

        // Two empty lists would agree and the case would pass without comparing a vertex.
        ASSERT_FALSE(want.empty()) << "the system's library drew nothing: is the interposer in place?";
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t p = 0; p < want.size(); ++p) {
            ASSERT_EQ(got[p].mode, want[p].mode) << "primitive " << p;
            // Checked before the vertices are visited, because the loop below uses want's count to
            // index both lists.
            ASSERT_EQ(got[p].vertices.size(), want[p].vertices.size()) << "primitive " << p;
            for (std::size_t v = 0; v < want[p].vertices.size(); ++v) {
                for (std::size_t k = 0; k < 3; ++k) {
                    ASSERT_EQ(bits(got[p].vertices[v].position[k]), bits(want[p].vertices[v].position[k]))
                        << "primitive " << p << " vertex " << v << " position " << k;
                    ASSERT_EQ(bits(got[p].vertices[v].normal[k]), bits(want[p].vertices[v].normal[k]))
                        << "primitive " << p << " vertex " << v << " normal " << k;
                }
                ++compared;
            }
        }
    }
    // The total shows at a glance that the loops really compared something.
    std::printf("%zu vertices compared with the system's freeglut and GLU\n", compared);
    gluDeleteQuadric(systemQuadric);
    fixedgl_gluDeleteQuadric(layerQuadric);
}

} // namespace

// The CPU side of the browser build's GL layer, natively: one frame like the program's
// (clear, the box's edges and the axes as wide lines, then bodies of all ten shapes at
// the field's sizes, each placed, turned and scaled, half of them as wireframes) given
// to the layer's entry points, transformed, lit and assembled, and handed over as the
// batches WebGL would draw. No display needed.

#include <GL/freeglut.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include "context.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <random>
#include <utility>
#include <vector>

// decltype copies each signature from the GL, GLU or GLUT header, so the prefixed entry points are
// called with the same types as the real ones.
#define FIXEDGL_DECLARE(name) extern "C" decltype(::name) fixedgl_##name;
FIXEDGL_DECLARE(glClear)
FIXEDGL_DECLARE(glEnable)
FIXEDGL_DECLARE(glMatrixMode)
FIXEDGL_DECLARE(glLoadIdentity)
FIXEDGL_DECLARE(glPushMatrix)
FIXEDGL_DECLARE(glPopMatrix)
FIXEDGL_DECLARE(glTranslatef)
FIXEDGL_DECLARE(glRotatef)
FIXEDGL_DECLARE(glScalef)
FIXEDGL_DECLARE(glOrtho)
FIXEDGL_DECLARE(glViewport)
FIXEDGL_DECLARE(glLineWidth)
FIXEDGL_DECLARE(glShadeModel)
FIXEDGL_DECLARE(glMaterialfv)
FIXEDGL_DECLARE(glLightfv)
FIXEDGL_DECLARE(glBegin)
FIXEDGL_DECLARE(glEnd)
FIXEDGL_DECLARE(glVertex3d)
FIXEDGL_DECLARE(gluNewQuadric)
FIXEDGL_DECLARE(gluDeleteQuadric)
FIXEDGL_DECLARE(gluQuadricDrawStyle)
FIXEDGL_DECLARE(gluCylinder)
FIXEDGL_DECLARE(glutSolidTetrahedron)
FIXEDGL_DECLARE(glutWireTetrahedron)
FIXEDGL_DECLARE(glutSolidCube)
FIXEDGL_DECLARE(glutWireCube)
FIXEDGL_DECLARE(glutSolidOctahedron)
FIXEDGL_DECLARE(glutWireOctahedron)
FIXEDGL_DECLARE(glutSolidDodecahedron)
FIXEDGL_DECLARE(glutWireDodecahedron)
FIXEDGL_DECLARE(glutSolidIcosahedron)
FIXEDGL_DECLARE(glutWireIcosahedron)
FIXEDGL_DECLARE(glutSolidSphere)
FIXEDGL_DECLARE(glutWireSphere)
FIXEDGL_DECLARE(glutSolidCone)
FIXEDGL_DECLARE(glutWireCone)
FIXEDGL_DECLARE(glutSolidTorus)
FIXEDGL_DECLARE(glutWireTorus)
FIXEDGL_DECLARE(glutSolidTeapot)
FIXEDGL_DECLARE(glutWireTeapot)
#undef FIXEDGL_DECLARE

namespace {

using Shape = std::function<void(bool wire, GLUquadric*)>;

// Indexed by body number modulo ten. All entries share one signature so that frame can call them
// alike, though only the cylinder uses the quadric. The cube's edge 1.1547 is the square root of
// 4/3, which puts its corners at distance 1 from its centre.
const std::array<Shape, 10> shapes{{
    [](bool w, GLUquadric*) { w ? fixedgl_glutWireTetrahedron() : fixedgl_glutSolidTetrahedron(); },
    [](bool w, GLUquadric*) { w ? fixedgl_glutWireCube(1.1547) : fixedgl_glutSolidCube(1.1547); },
    [](bool w, GLUquadric*) { w ? fixedgl_glutWireOctahedron() : fixedgl_glutSolidOctahedron(); },
    [](bool w, GLUquadric*) { w ? fixedgl_glutWireDodecahedron() : fixedgl_glutSolidDodecahedron(); },
    [](bool w, GLUquadric*) { w ? fixedgl_glutWireIcosahedron() : fixedgl_glutSolidIcosahedron(); },
    [](bool w, GLUquadric*) { w ? fixedgl_glutWireSphere(1.0, 32, 16) : fixedgl_glutSolidSphere(1.0, 32, 16); },
    [](bool w, GLUquadric* q) {
        // The draw style stays set on the shared quadric, so it is chosen anew before each
        // cylinder.
        fixedgl_gluQuadricDrawStyle(q, w ? GLU_LINE : GLU_FILL);
        fixedgl_gluCylinder(q, 1.0, 1.0, 3.0, 32, 16);
    },
    [](bool w, GLUquadric*) { w ? fixedgl_glutWireCone(1.0, 3.0, 32, 16) : fixedgl_glutSolidCone(1.0, 3.0, 32, 16); },
    [](bool w, GLUquadric*) { w ? fixedgl_glutWireTorus(0.3, 1.0, 32, 16) : fixedgl_glutSolidTorus(0.3, 1.0, 32, 16); },
    [](bool w, GLUquadric*) { w ? fixedgl_glutWireTeapot(1.0) : fixedgl_glutSolidTeapot(1.0); },
}};

// Sets the state that every frame relies on and frame itself does not restore, so it has to run
// before the first one.
void setUp()
{
    fixedgl_glViewport(0, 0, 640, 480);
    fixedgl_glMatrixMode(GL_PROJECTION);
    fixedgl_glLoadIdentity();
    // 40 by 30 units on 640 by 480 pixels: both are 4:3, so shapes are not stretched.
    fixedgl_glOrtho(-20.0, 20.0, -15.0, 15.0, -50.0, 50.0);
    // The modelview matrix has to be the identity before the lights are placed, since GL
    // transforms a light's position by the matrix current at that moment.
    fixedgl_glMatrixMode(GL_MODELVIEW);
    fixedgl_glLoadIdentity();
    fixedgl_glEnable(GL_LIGHTING);
    fixedgl_glEnable(GL_DEPTH_TEST);
    fixedgl_glEnable(GL_LINE_SMOOTH);
    fixedgl_glShadeModel(GL_FLAT);
    // The last component 0 makes this a direction, a light infinitely far away, and not a point.
    const GLfloat direction[] = {-1.0F, -0.5F, -1.0F, 0.0F};
    for (GLenum light : {GL_LIGHT0, GL_LIGHT1, GL_LIGHT2, GL_LIGHT3}) {
        fixedgl_glEnable(light);
        fixedgl_glLightfv(light, GL_POSITION, direction);
    }
}

void frame(int bodies, GLUquadric* quadric, float turn)
{
    const GLfloat grey[] = {0.8F, 0.8F, 0.8F, 1.0F};
    fixedgl_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    fixedgl_glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, grey);
    fixedgl_glLineWidth(2.0F);
    for (int loop = 0; loop < 4; ++loop) {
        fixedgl_glBegin(GL_LINE_LOOP);
        for (int corner = 0; corner < 4; ++corner) {
            // Corners 0 to 3 run (-20, -15), (20, -15), (20, 15), (-20, 15). Loops 0 and 2 lie at
            // z = -50, loops 1 and 3 at z = 50.
            fixedgl_glVertex3d(corner % 3 == 0 ? -20.0 : 20.0, corner < 2 ? -15.0 : 15.0, loop % 2 == 0 ? -50.0 : 50.0);
        }
        fixedgl_glEnd();
    }
    // Seeded afresh on each call, so every frame has the same colours, places, axes and scales,
    // and only the turn differs between iterations.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0F, 1.0F);
    for (int i = 0; i < bodies; ++i) {
        // Maps -1..1 to 0..1, the range of a colour component.
        const GLfloat colour[] = {0.5F + 0.5F * unit(random), 0.5F + 0.5F * unit(random), 0.5F + 0.5F * unit(random), 1.0F};
        fixedgl_glMatrixMode(GL_MODELVIEW);
        // Paired with the pop after the shape; without it each body's transform would pile onto
        // the next.
        fixedgl_glPushMatrix();
        fixedgl_glTranslatef(unit(random) * 20.0F, unit(random) * 15.0F, unit(random) * 50.0F);
        // The angle is in degrees and grows with the index: at turn 10, body 3 stands at 30 and
        // body 0 stays unturned.
        fixedgl_glRotatef(turn * static_cast<float>(i), unit(random), unit(random), unit(random));
        // The y scale stays between 0.5 and 1.5, so no body is flattened or mirrored.
        fixedgl_glScalef(1.0F, 1.0F + 0.5F * unit(random), 1.0F);
        fixedgl_glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour);
        // With ten shapes, the parity of i also fixes each shape's style: the sphere, at index 5,
        // is always a wireframe, the cylinder, at index 6, always filled.
        const bool wire = i % 2 == 1;
        if (wire) {
            fixedgl_glLineWidth(2.0F);
        }
        shapes[static_cast<std::size_t>(i) % shapes.size()](wire, quadric);
        fixedgl_glPopMatrix();
    }
}

void layerFrame(benchmark::State& state)
{
    setUp();
    GLUquadric* quadric = fixedgl_gluNewQuadric();
    const auto bodies = static_cast<int>(state.range(0));
    std::size_t vertices = 0;
    std::size_t batches = 0;
    float turn = 0.0F;
    for (auto _ : state) {
        // Advanced before use, so the first frame is drawn at turn 1.
        frame(bodies, quadric, turn += 1.0F);
        fixedgl::Frame drawn = fixedgl::context().takeFrame();
        // Both sums are read before the frame is moved into recycle below, and this counting is
        // part of the measured time.
        batches += drawn.batches.size();
        for (const fixedgl::Batch& b : drawn.batches) {
            vertices += b.vertices.size();
        }
        benchmark::DoNotOptimize(drawn);
        // As the WebGL backend does once the frame is drawn.
        fixedgl::context().recycle(std::move(drawn));
    }
    fixedgl_gluDeleteQuadric(quadric);
    // The sums cover all iterations, so dividing by their number gives averages per frame.
    const auto frames = static_cast<double>(state.iterations());
    state.counters["vertices_per_frame"] = static_cast<double>(vertices) / frames;
    state.counters["draws_per_frame"] = static_cast<double>(batches) / frames;
}

// 35 is the program's default body count, 350 ten times that.
BENCHMARK(layerFrame)->Arg(35)->Arg(350)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

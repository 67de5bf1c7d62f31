// The layer's lit colours and primitives against Mesa's for the same calls: Mesa in
// feedback mode reports each primitive it would rasterise, in window coordinates with
// its vertices' lit colours; the layer reports what it assembled. Colours agree within
// a stated tolerance (Mesa evaluates the shininess power and the normal matrix its own
// way); which vertex gives a flat primitive its colour must agree exactly.

#include "apis.h"

#include "context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

using webgltest::Api;

// The largest difference of a lit colour component from Mesa's that passes. The largest
// measured over every sample below is printed by each case.
constexpr float colourTolerance = 1.0F / 262144.0F;
// In pixels for x and y, but applied to depth too, which runs from 0 to 1.
constexpr float positionTolerance = 1.0F / 256.0F;

// Both sources are brought to this form: x and y in pixels from the bottom left, depth from 0 to
// 1, then red, green, blue and alpha.
struct FeedbackVertex {
    std::array<float, 3> window;
    std::array<float, 4> colour;
};
using Primitive = std::vector<FeedbackVertex>;

// The lights and material of the program: a strong global ambient, four coloured
// directional lights.
void programLighting(const Api& gl)
{
    const GLfloat specular[] = {0.6F, 0.6F, 0.6F, 1.0F};
    const GLfloat shininess[] = {2.0F};
    const GLfloat ambient[] = {0.75F, 0.75F, 0.75F, 1.0F};
    struct Light {
        GLenum id;
        GLfloat ambient[4], position[4], colour[4];
    };
    const Light lights[] = {{GL_LIGHT0, {0.1F, 0.1F, 0.1F, 1}, {-1, -0.5F, -1, 0}, {0.1F, 0.1F, 0.4F, 1}},
                            {GL_LIGHT1, {0, 0, 0, 0}, {1, -0.5F, -1, 0}, {0.4F, 0.1F, 0.1F, 1}},
                            {GL_LIGHT2, {0, 0, 0, 0}, {0, 1, -1, 0}, {0.1F, 0.4F, 0.1F, 1}},
                            {GL_LIGHT3, {0, 0, 0, 0}, {0, 0, 1, 0}, {0.25F, 0.25F, 0.25F, 1}}};
    // Light positions are transformed by the modelview matrix when they are given, so it is reset
    // first; a matrix left by an earlier drawing would turn the lights.
    gl.glMatrixMode(GL_MODELVIEW);
    gl.glLoadIdentity();
    gl.glEnable(GL_LIGHTING);
    gl.glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    gl.glMaterialfv(GL_FRONT, GL_SHININESS, shininess);
    gl.glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    for (const Light& l : lights) {
        gl.glEnable(l.id);
        gl.glLightfv(l.id, GL_AMBIENT, l.ambient);
        gl.glLightfv(l.id, GL_POSITION, l.position);
        gl.glLightfv(l.id, GL_DIFFUSE, l.colour);
        gl.glLightfv(l.id, GL_SPECULAR, l.colour);
    }
    // The size must agree with the factors in layerAssembly and the buffer in mesaPixels. With the
    // projection below, one unit is 16 pixels both ways: 640 / 40 and 480 / 30.
    gl.glViewport(0, 0, 640, 480);
    gl.glMatrixMode(GL_PROJECTION);
    gl.glLoadIdentity();
    gl.glOrtho(-20.0, 20.0, -15.0, 15.0, -50.0, 50.0);
    // Callers turn and scale their bodies right after this call, so the modelview matrix has to be
    // the one left selected.
    gl.glMatrixMode(GL_MODELVIEW);
}

std::vector<Primitive> mesaFeedback(const std::function<void(const Api&)>& draw)
{
    std::vector<GLfloat> buffer(1 << 20);
    // GL wants the buffer named before feedback mode is entered. GL_3D_COLOR asks for seven floats
    // a vertex, so a triangle takes 23 with its token and count.
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw(webgltest::mesa);
    // Leaving feedback mode returns the number of floats written, which bounds the parsing below.
    const GLint used = glRenderMode(GL_RENDER);
    EXPECT_GE(used, 0) << "feedback buffer too small";
    std::vector<Primitive> out;
    std::size_t i = 0;
    auto vertex = [&] {
        // The order is fixed by GL_3D_COLOR: x, y, z, then the four colour components. The index
        // moves on by the same seven.
        FeedbackVertex v{{buffer[i], buffer[i + 1], buffer[i + 2]}, {buffer[i + 3], buffer[i + 4], buffer[i + 5], buffer[i + 6]}};
        i += 7;
        return v;
    };
    while (i < static_cast<std::size_t>(used)) {
        const auto token = static_cast<GLenum>(buffer[i++]);
        std::size_t count = 0;
        // Only a polygon token is followed by a vertex count; lines and points have a fixed
        // number. Filled triangles and quads also arrive as polygons.
        if (token == GL_POLYGON_TOKEN) {
            count = static_cast<std::size_t>(buffer[i++]);
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            count = 2;
        } else if (token == GL_POINT_TOKEN) {
            count = 1;
        } else {
            // The length of an unknown record is unknown too, so nothing after it could be read in
            // step.
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
        Primitive p;
        for (std::size_t k = 0; k < count; ++k) {
            p.push_back(vertex());
        }
        out.push_back(p);
    }
    return out;
}

std::vector<Primitive> layerAssembly(const std::function<void(const Api&)>& draw)
{
    std::vector<Primitive> out;
    fixedgl::Context& context = fixedgl::context();
    // The callback collects each primitive while draw runs. It holds a reference to the local
    // list, so it must be removed before this function returns.
    context.onAssembled = [&out](const fixedgl::Assembled& a) {
        Primitive p;
        for (int k = 0; k < a.vertexCount; ++k) {
            const fixedgl::ClipVertex& v = a.vertices[static_cast<std::size_t>(k)];
            const float w = v.clip[3];
            // The perspective division and viewport are done here, since the layer reports clip
            // coordinates: x of 5 in the test's view is 0.25 after division and (0.25 + 1) * 320 =
            // 400 in the window.
            p.push_back({{(v.clip[0] / w + 1.0F) * 320.0F, (v.clip[1] / w + 1.0F) * 240.0F, (v.clip[2] / w + 1.0F) * 0.5F},
                         v.colour});
        }
        out.push_back(p);
    };
    draw(webgltest::layer);
    // Removed before takeFrame, so only what was assembled during draw counts.
    context.onAssembled = nullptr;
    context.takeFrame();
    return out;
}

bool samePlace(const FeedbackVertex& a, const FeedbackVertex& b)
{
    for (std::size_t k = 0; k < 3; ++k) {
        if (std::fabs(a.window[k] - b.window[k]) > positionTolerance) {
            return false;
        }
    }
    return true;
}

// The result points into p, so it lives only as long as p does unchanged; null means no vertex of
// p is at that place.
const FeedbackVertex* find(const Primitive& p, const FeedbackVertex& v)
{
    const auto at = std::find_if(p.begin(), p.end(), [&v](const FeedbackVertex& w) { return samePlace(v, w); });
    return at == p.end() ? nullptr : &*at;
}

// Every primitive of the layer's lies in one of Mesa's (which may cut a quad or polygon
// another way) with the same colour at each vertex, and every one of Mesa's is covered.
// Returns the largest colour difference.
float expectSamePrimitives(const std::vector<Primitive>& mesa, const std::vector<Primitive>& layer)
{
    float largest = 0.0F;
    std::vector<bool> covered(mesa.size(), false);
    for (const Primitive& p : layer) {
        bool matched = false;
        for (std::size_t m = 0; m < mesa.size() && !matched; ++m) {
            // A line may match only a line; otherwise an edge would pass as part of any polygon
            // that has both its ends.
            const bool lineVsLine = (p.size() == 2) == (mesa[m].size() == 2);
            // Matching by vertices rather than by order lets both triangles of a split quad match
            // Mesa's one four-vertex polygon.
            if (!lineVsLine || !std::all_of(p.begin(), p.end(), [&](const FeedbackVertex& v) { return find(mesa[m], v) != nullptr; })) {
                continue;
            }
            matched = true;
            // The search ends at the first match, so two of Mesa's primitives with the same
            // vertices would leave the second uncovered: drawings should keep their primitives
            // apart.
            covered[m] = true;
            for (const FeedbackVertex& v : p) {
                // Never null here, as the test above found every vertex of p in this primitive.
                const FeedbackVertex* want = find(mesa[m], v);
                for (std::size_t k = 0; k < 4; ++k) {
                    const float difference = std::fabs(v.colour[k] - want->colour[k]);
                    largest = std::max(largest, difference);
                    EXPECT_LE(difference, colourTolerance) << "component " << k << ": " << v.colour[k] << " for Mesa's "
                                                           << want->colour[k];
                }
            }
        }
        EXPECT_TRUE(matched) << "a primitive of " << p.size() << " vertices that Mesa did not draw, at "
                             << p[0].window[0] << "," << p[0].window[1];
    }
    EXPECT_EQ(std::count(covered.begin(), covered.end(), false), 0) << "primitives of Mesa's the layer did not draw";
    return largest;
}

// The normal is not of unit length, on purpose of the test below: its length takes part in the
// lighting.
struct Sample {
    std::array<float, 3> normal;
    std::array<float, 4> colour;
};

// The same 600 random vertices are lit under four placements through both implementations, and
// each lit colour is compared in smooth shading, where every vertex keeps its own.
TEST(Shading, LitColoursMatchMesasForBodiesTurnedAndScaled)
{
    // The fixed seed repeats the same samples from run to run, so a failure can be reproduced.
    std::mt19937 random(35);
    std::uniform_real_distribution<float> unit(-1.0F, 1.0F);
    std::uniform_real_distribution<float> part(0.0F, 1.0F);
    std::vector<Sample> samples;
    for (int i = 0; i < 600; ++i) {
        // Lengths run from 0.25 to 2.25. GL_NORMALIZE is off, so GL lights with the length as it
        // comes, and both short and long normals are tried.
        const float length = 0.25F + 2.0F * part(random);
        std::array<float, 3> n{unit(random), unit(random), unit(random)};
        const float norm = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (float& c : n) {
            c *= length / norm;
        }
        samples.push_back({n, {part(random), part(random), part(random), 1.0F}});
    }
    struct Placement {
        float angle;
        std::array<float, 3> axis, scale;
    };
    // In turn: no change, a turn, a turn with an even scale, and a turn with an uneven one.
    // Normals go through the inverse transpose, so a scale of 0.577 lengthens them 1.73 times, and
    // the last scale multiplies their y by 2.5 and their z by 0.4.
    const Placement placements[] = {{0.0F, {0, 0, 1}, {1, 1, 1}},
                                    {37.0F, {0.3F, -0.5F, 0.8F}, {1, 1, 1}},
                                    {200.0F, {1, 1, 0}, {0.57735026F, 0.57735026F, 0.57735026F}},
                                    {-75.0F, {0, 1, 0.2F}, {1, 0.4F, 2.5F}}};
    float largest = 0.0F;
    for (const Placement& place : placements) {
        auto draw = [&](const Api& gl) {
            programLighting(gl);
            gl.glShadeModel(GL_SMOOTH);
            // Pushed after the lights are set, so the placement moves the body and its normals but
            // not the lights.
            gl.glPushMatrix();
            gl.glRotatef(place.angle, place.axis[0], place.axis[1], place.axis[2]);
            gl.glScalef(place.scale[0], place.scale[1], place.scale[2]);
            gl.glBegin(GL_TRIANGLES);
            for (std::size_t i = 0; i < samples.size(); ++i) {
                // A material of its own for each vertex, changed inside glBegin/glEnd.
                gl.glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, samples[i].colour.data());
                gl.glNormal3f(samples[i].normal[0], samples[i].normal[1], samples[i].normal[2]);
                // Thirty vertices to a row. The lift within a row, at most 0.4, is less than the
                // 0.6 between rows, so no two vertices share a place. All lie within about 14.4 of
                // the origin, so at each turn they stay inside the view, 15 at its narrowest, and
                // clipping adds no vertices.
                const auto x = static_cast<float>(i % 30) * 0.9F - 13.0F;
                const auto y = static_cast<float>(i / 30) * 0.6F - 6.0F;
                gl.glVertex3f(x, y + static_cast<float>(i % 3) * 0.2F, 0.0F);
            }
            gl.glEnd();
            gl.glPopMatrix();
        };
        largest = std::max(largest, expectSamePrimitives(mesaFeedback(draw), layerAssembly(draw)));
    }
    std::printf("largest lit colour difference from Mesa: %.3g (tolerance %.3g), %zu vertices\n", largest,
                colourTolerance, samples.size() * 4);
}

// What Mesa drew into the back buffer: 8 bits a component, rows from the bottom.
std::vector<unsigned char> mesaPixels(const std::function<void(const Api&)>& draw)
{
    // The drawing is rasterised in the normal render mode, over a cleared buffer, so that no
    // earlier drawing shows at the pixels read.
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    glClearColor(0.0F, 0.0F, 0.0F, 0.0F);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw(webgltest::mesa);
    std::vector<unsigned char> pixels(640 * 480 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Each flat primitive of the layer's has one colour, which Mesa's pixel inside it (at a
// triangle's centroid, a line's midpoint) shows within its 8-bit rounding.
void expectFlatColoursOnMesasPixels(const std::vector<unsigned char>& pixels, const std::vector<Primitive>& layer)
{
    // With no primitives the loop would check nothing and pass.
    ASSERT_FALSE(layer.empty());
    for (const Primitive& p : layer) {
        float x = 0.0F;
        float y = 0.0F;
        for (const FeedbackVertex& v : p) {
            // The running sum of each coordinate over the vertex count gives the centroid, the
            // midpoint of a line, or a point itself.
            x += v.window[0] / static_cast<float>(p.size());
            y += v.window[1] / static_cast<float>(p.size());
        }
        // Cutting off the fraction gives the pixel that contains the point: (100.7, 20.2) is pixel
        // (100, 20), at byte (20 * 640 + 100) * 4 = 51600.
        const std::size_t at = (static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)) * 4;
        for (std::size_t k = 0; k < 3; ++k) {
            const float want = static_cast<float>(pixels[at + k]) / 255.0F;
            // Rounding to 8 bits accounts for half a step of 1/255; the limit leaves one step
            // more.
            EXPECT_NEAR(p[0].colour[k], want, 1.5F / 255.0F) << "component " << k << " at " << x << "," << y;
        }
        // Compared exactly: the layer must give every vertex of a flat primitive the very same
        // colour, or reading only the first one above would prove little.
        for (const FeedbackVertex& v : p) {
            EXPECT_EQ(v.colour, p[0].colour) << "a flat primitive with more than one colour";
        }
    }
}

// Beyond the program's own state: lights at a position, renormalised normals, and
// back faces culled, each on bodies turned and scaled.
TEST(Shading, PositionalLightsRenormalisingAndCullingMatchMesa)
{
    struct StateCase {
        const char* name;
        std::function<void(const Api&)> set;
    };
    const GLfloat near[] = {5.0F, -3.0F, 20.0F, 1.0F};
    // The fourth component divides the others, so this light stands at (-4, 2, 5).
    const GLfloat far[] = {-8.0F, 4.0F, 10.0F, 2.0F};
    const StateCase states[] = {
        {"lights at positions", [&](const Api& gl) {
             gl.glLightfv(GL_LIGHT1, GL_POSITION, near);
             gl.glLightfv(GL_LIGHT2, GL_POSITION, far);
         }},
        {"normals renormalised", [](const Api& gl) { gl.glEnable(GL_NORMALIZE); }},
        {"back faces culled", [](const Api& gl) { gl.glEnable(GL_CULL_FACE); }},
    };
    float largest = 0.0F;
    for (const StateCase& state : states) {
        SCOPED_TRACE(state.name);
        auto draw = [&](const Api& gl) {
            programLighting(gl);
            // Set after programLighting, which would otherwise put the directions back over these
            // positions, and before the body's matrix, so the positions are taken under the
            // identity.
            state.set(gl);
            gl.glShadeModel(GL_SMOOTH);
            gl.glPushMatrix();
            gl.glTranslatef(1.0F, -2.0F, 3.0F);
            gl.glRotatef(-75.0F, 0.0F, 1.0F, 0.2F);
            gl.glScalef(1.0F, 0.4F, 2.5F);
            // Made anew in each run of draw, so Mesa and the layer get the same numbers; one
            // generator shared by both runs would have moved on before the second.
            std::mt19937 same(11);
            std::uniform_real_distribution<float> part(-1.0F, 1.0F);
            gl.glBegin(GL_TRIANGLES);
            for (int i = 0; i < 300; ++i) {
                gl.glNormal3f(part(same), part(same), part(same));
                const auto x = static_cast<float>(i % 20) * 1.2F - 12.0F;
                const auto y = static_cast<float>(i / 20) * 0.8F - 6.0F;
                // Every other triangle turns the other way.
                const float turn = (i / 3) % 2 == 0 ? 1.0F : -1.0F;
                gl.glVertex3f(x + (i % 3 == 1 ? 0.5F * turn : 0.0F), y + (i % 3 == 2 ? 0.5F : 0.0F), part(same));
            }
            gl.glEnd();
            gl.glPopMatrix();
            // programLighting does not reset these two, so they are turned off here, or they would
            // carry into the next state and the tests after it.
            gl.glDisable(GL_NORMALIZE);
            gl.glDisable(GL_CULL_FACE);
        };
        // Feedback comes after culling, so a back face the layer still assembled would be reported
        // as one Mesa did not draw.
        const std::vector<Primitive> mesa = mesaFeedback(draw);
        // Two empty lists would compare as equal.
        ASSERT_FALSE(mesa.empty());
        largest = std::max(largest, expectSamePrimitives(mesa, layerAssembly(draw)));
    }
    std::printf("largest lit colour difference from Mesa: %.3g (tolerance %.3g)\n", largest, colourTolerance);
}

// The vertex counts used leave no primitive incomplete: 9 make three triangles, 12 three quads, 10
// a strip of four quads.
struct ModeCase {
    const char* name;
    GLenum mode;
    int vertices;
};

// Vertices on a convex ring, as a polygon and a fan need; in the zigzag order that
// strips and quads need, each strip's quads stay convex.
std::array<float, 2> ringPoint(GLenum mode, int i, int n)
{
    // Pairs step 3 to the right, alternating below and above: i = 5 gives (-3, 4.5).
    if (mode == GL_QUAD_STRIP || mode == GL_TRIANGLE_STRIP) {
        return {static_cast<float>(i / 2) * 3.0F - 9.0F, (i % 2 == 0 ? -4.0F : 4.0F) + static_cast<float>(i) * 0.1F};
    }
    if (mode == GL_QUADS || mode == GL_TRIANGLES || mode == GL_LINES) {
        // Separate primitives each get a small circle of radius 2, with centres 5 apart, so none
        // covers the pixel at another's middle. For quads, i = 5 is corner 1 of the second one,
        // about (-5.6, 1.9).
        const int group = mode == GL_QUADS ? 4 : (mode == GL_TRIANGLES ? 3 : 2);
        const float angle = static_cast<float>(i % group) * 6.2831853F / static_cast<float>(group) + 0.3F;
        return {std::cos(angle) * 2.0F + static_cast<float>(i / group) * 5.0F - 10.0F, std::sin(angle) * 2.0F};
    }
    // The other modes share one ellipse of 8 by 6 about the origin, which lies inside the view.
    const float angle = static_cast<float>(i) * 6.2831853F / static_cast<float>(n) + 0.1F;
    return {std::cos(angle) * 8.0F, std::sin(angle) * 6.0F};
}

// Each mode is drawn twice over: smooth, to compare the primitives and every vertex colour, and
// flat, to find which vertex's colour the whole primitive takes.
TEST(Shading, EveryPrimitiveIsAssembledAsMesasWithItsProvokingVertexColour)
{
    const ModeCase modes[] = {{"points", GL_POINTS, 6},
                              {"lines", GL_LINES, 8},          {"line strip", GL_LINE_STRIP, 7},
                              {"line loop", GL_LINE_LOOP, 6},  {"triangles", GL_TRIANGLES, 9},
                              {"triangle strip", GL_TRIANGLE_STRIP, 8}, {"triangle fan", GL_TRIANGLE_FAN, 7},
                              {"quads", GL_QUADS, 12},         {"quad strip", GL_QUAD_STRIP, 10},
                              {"polygon", GL_POLYGON, 7}};
    for (GLenum shading : {GL_FLAT, GL_SMOOTH}) {
        for (const ModeCase& m : modes) {
            SCOPED_TRACE(std::string(m.name) + (shading == GL_FLAT ? ", flat" : ", smooth"));
            auto draw = [&](const Api& gl) {
                programLighting(gl);
                gl.glShadeModel(shading);
                // Wide enough that the pixel at a line's midpoint, which the flat check reads, is
                // covered.
                gl.glLineWidth(3.0F);
                gl.glBegin(m.mode);
                for (int i = 0; i < m.vertices; ++i) {
                    // Every vertex lit differently: the colour shows which one a
                    // flat primitive took.
                    const float a = static_cast<float>(i) * 0.7F;
                    const GLfloat colour[] = {0.2F + 0.08F * static_cast<float>(i), 0.9F - 0.07F * static_cast<float>(i), 0.5F, 1.0F};
                    gl.glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour);
                    // Material and normal come before glVertex3f, since GL lights a vertex with
                    // the state current when it is given.
                    gl.glNormal3f(std::cos(a), std::sin(a), 0.5F);
                    const auto p = ringPoint(m.mode, i, m.vertices);
                    gl.glVertex3f(p[0], p[1], 0.1F * static_cast<float>(i));
                }
                gl.glEnd();
            };
            if (shading == GL_SMOOTH) {
                const std::vector<Primitive> mesa = mesaFeedback(draw);
                ASSERT_FALSE(mesa.empty());
                expectSamePrimitives(mesa, layerAssembly(draw));
            } else {
                // Mesa's feedback reports each vertex's own colour, flat or not: which
                // vertex coloured a flat primitive shows in the pixels it drew.
                expectFlatColoursOnMesasPixels(mesaPixels(draw), layerAssembly(draw));
            }
        }
    }
}

// The box edges and axes are lit with whatever normal is current: the last one given
// in immediate mode (GLU's cylinders give theirs so), never one from GLUT's arrays.
TEST(Shading, AShapeLeavesTheCurrentNormalAsMesaDoes)
{
    // The shapes differ in how they send their normals, which decides what is left current after
    // them.
    struct Shape {
        const char* name;
        std::function<void(const Api&)> draw;
    };
    const Shape shapes[] = {
        {"octahedron drawn from arrays", [](const Api& gl) { gl.glutSolidOctahedron(); }},
        {"cube drawn from indexed arrays", [](const Api& gl) { gl.glutSolidCube(1.0); }},
        {"sphere from arrays", [](const Api& gl) { gl.glutWireSphere(1.0, 8, 4); }},
        {"cylinder in immediate mode", [](const Api& gl) {
             GLUquadric* q = gl.gluNewQuadric();
             gl.gluQuadricDrawStyle(q, GLU_FILL);
             gl.gluQuadricNormals(q, GLU_SMOOTH);
             gl.gluCylinder(q, 1.0, 1.0, 3.0, 8, 2);
             gl.gluDeleteQuadric(q);
         }},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        auto draw = [&](const Api& gl) {
            programLighting(gl);
            gl.glShadeModel(GL_SMOOTH);
            // A known normal to start from: if a shape leaves the current normal alone, this one
            // lights the triangle below.
            gl.glNormal3f(0.3F, -0.2F, 0.9F);
            shape.draw(gl);
            // No normal is given here, so the triangle's colour reveals which one the shape left
            // behind.
            gl.glBegin(GL_TRIANGLES);
            // Well away from the shapes, which sit around the origin, so its vertices cannot be
            // taken for theirs.
            gl.glVertex3f(5.0F, 5.0F, 0.0F);
            gl.glVertex3f(9.0F, 5.0F, 0.0F);
            gl.glVertex3f(5.0F, 9.0F, 0.0F);
            gl.glEnd();
        };
        expectSamePrimitives(mesaFeedback(draw), layerAssembly(draw));
    }
}

} // namespace

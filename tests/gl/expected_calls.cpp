/*
 * Writes out, as lines of text, the calls that a frame's box and axes, a body and each kind's
 * shape should leave in the call log, and compares such a list with a recorded one. bodyCalls
 * wraps the lines of shapeCalls in the body's transform and colour, and a case joins bodies
 * between frameOpening and frameClosing with append. Where a primitive or shape is drawn, the
 * state may follow its line after a bar; withoutState cuts that part off when a case does not
 * compare it. sameCalls then goes through both lists by position.
 */
#include "expected_calls.h"

#include "solids/solid.h"

#include <algorithm>
#include <sstream>

namespace gltest {

// more has to be another list than calls, as insert may not take a range out of the vector it
// grows.
void append(Calls& calls, const Calls& more) { calls.insert(calls.end(), more.begin(), more.end()); }

std::string material(float r, float g, float b) { return "material " + floatTuple({r, g, b, 1}); }

std::string vertex(double x, double y, double z) { return "vertex " + tuple({x, y, z}); }

std::string lineWidth(float width) { return "lineWidth " + floatTuple({width}); }

DrawState sceneState(float width, std::array<float, 4> colour, GLenum matrixMode)
{
    return {width, colour, "identity", 1, matrixMode, GL_FILL, true};
}

Calls frameOpening(GLenum matrixMode)
{
    constexpr std::array<float, 4> grey{0.8F, 0.8F, 0.8F, 1.0F};
    Calls frame{"clear colour+depth", material(0.8F, 0.8F, 0.8F), lineWidth(2)};
    const double x = 20;
    const double y = 15;
    const double z = 50;
    // The four loops cover the box's twelve edges: floor and top give eight, the two sides add the
    // four upright ones. line_loop closes each from four vertices.
    const double loops[4][4][3] = {
        {{-x, -y, -z}, {x, -y, -z}, {x, y, -z}, {-x, y, -z}},
        {{-x, -y, z}, {x, -y, z}, {x, y, z}, {-x, y, z}},
        {{-x, -y, z}, {x, -y, z}, {x, -y, -z}, {-x, -y, -z}},
        {{-x, y, z}, {x, y, z}, {x, y, -z}, {-x, y, -z}},
    };
    for (const auto& loop : loops) {
        frame.push_back("begin line_loop | " + describe(sceneState(2, grey, matrixMode)));
        for (const auto& v : loop) {
            frame.push_back(vertex(v[0], v[1], v[2]));
        }
        frame.push_back("end");
    }
    // The begin line still says grey, because the first axis sets its red after the primitive has
    // begun.
    append(frame, {lineWidth(3), "begin lines | " + describe(sceneState(3, grey, matrixMode)), material(1, 0, 0),
                   vertex(0, 0, 0), vertex(1, 0, 0), material(0, 0, 1), vertex(0, 0, 0), vertex(0, 1, 0),
                   material(1, 1, 0), vertex(0, 0, 0), vertex(0, 0, 1), "end"});
    return frame;
}

Calls frameClosing() { return {"flush", "swap"}; }

Calls shapeCalls(std::int32_t kind, bool wire, const Geometry& g)
{
    const std::string style = wire ? "Wire" : "Solid";
    const auto glut = [&style](const std::string& shape, std::initializer_list<double> arguments) {
        return "glut" + style + shape + tuple(arguments);
    };
    // An int variable in a braced list of double would be a narrowing conversion, which is
    // ill-formed, so the counts are widened here.
    const double slices = g.slices;
    const double stacks = g.stacks;
    switch (kind) {
    case Tetrahedron:
        return {glut("Tetrahedron", {})};
    case Cube:
        return {glut("Cube", {g.edge})};
    case Octahedron:
        return {glut("Octahedron", {})};
    case Dodecahedron:
        return {glut("Dodecahedron", {})};
    case Icosahedron:
        return {glut("Icosahedron", {})};
    case Sphere:
        return {glut("Sphere", {g.radius, slices, stacks})};
    case Cylinder:
        return {std::string("gluQuadricDrawStyle(cylinderQuadric, ") + (wire ? "line" : "fill") + ")",
                "gluQuadricNormals(cylinderQuadric, smooth)",
                "gluCylinder" + tuple({g.baseRadius, g.topRadius, g.height, slices, stacks})};
    case Cone:
        return {glut("Cone", {g.baseRadius, g.height, slices, stacks})};
    case Torus:
        // GLUT's order: the tube's radius, the ring's, the tube's sides, the rings.
        return {glut("Torus", {g.innerRadius, g.radius, slices, stacks})};
    case Teapot:
        return {glut("Teapot", {g.radius})};
    default:
        return {};
    }
}

Calls bodyCalls(const BodyDraw& body, const std::string& shapeState)
{
    const Vector3 p = body.position;
    const Vector3 a = body.spinAxis;
    const Vector3 s = body.scale;
    const Vector3 o = body.centerOffset;
    const Vector3 c = body.colour;
    Calls calls{"matrixMode modelview",
                "push",
                "translatef " + floatTuple({p.x, p.y, p.z}),
                "rotatef " + floatTuple({body.angle, a.x, a.y, a.z}),
                "scalef " + floatTuple({s.x, s.y, s.z}),
                "translatef " + floatTuple({o.x, o.y, o.z}),
                material(c.x, c.y, c.z)};
    if (body.wireWidth) {
        calls.push_back(lineWidth(*body.wireWidth));
    }
    append(calls, body.shape);
    // Without a shape the last line is the colour or the line width, and the state would land on
    // that. For a cylinder it goes on gluCylinder, not on the two quadric settings.
    if (!body.shape.empty() && !shapeState.empty()) {
        calls.back() += " | " + shapeState;
    }
    calls.emplace_back("pop");
    return calls;
}

Calls withoutState(const Calls& calls)
{
    Calls cut;
    for (const std::string& line : calls) {
        // On a line without a bar find returns npos, and substr then keeps the whole line.
        cut.push_back(line.substr(0, line.find(" | ")));
    }
    return cut;
}

::testing::AssertionResult sameCalls(const Calls& got, const Calls& want)
{
    std::ostringstream differences;
    // Going to the longer length makes a missing or surplus call a difference against "(nothing)".
    const std::size_t longer = std::max(got.size(), want.size());
    for (std::size_t i = 0; i < longer; ++i) {
        const std::string g = i < got.size() ? got[i] : "(nothing)";
        const std::string w = i < want.size() ? want[i] : "(nothing)";
        if (g != w) {
            differences << "\n  call " << i << ": got  " << g << "\n  " << std::string(std::to_string(i).size(), ' ')
                        << "       want " << w;
        }
    }
    if (differences.str().empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << got.size() << " calls, " << want.size() << " expected:" << differences.str();
}

} // namespace gltest

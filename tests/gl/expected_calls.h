#pragma once
// The call log's lines as a case expects them, written out from what each drawing is:
// the box and axes of a frame, one body with its transform and colour, each kind's
// shape call in either style. Only the text comes from the log's own formatters.

#include "gl_call_log.h"
#include "support/vector3.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gltest {

using Calls = std::vector<std::string>;

void append(Calls& calls, const Calls& more);

std::string material(float r, float g, float b);
std::string vertex(double x, double y, double z);
std::string lineWidth(float width);

// Everything outside a body is drawn with an identity modelview, filled polygons and
// lighting on, in whatever matrix mode the last call before it left.
DrawState sceneState(float width, std::array<float, 4> colour, GLenum matrixMode);

// clear, the grey box at width 2 as four loops (floor, top, side y = -15, side y = 15),
// the axes at width 3 with each colour set inside the primitive before its segment.
Calls frameOpening(GLenum matrixMode);
// After the bodies: flush and swap.
Calls frameClosing();

// A body's geometry as its shape call takes it: the floats widened to double.
struct Geometry {
    double radius;
    int slices;
    int stacks;
    double edge;
    double innerRadius;
    double baseRadius;
    double topRadius;
    double height;
};

// The geometry the field gives every body: f32(sqrt(4/3)) for the edge, f32(0.3) for
// the torus's tube, as doubles.
inline constexpr Geometry fieldGeometry{1, 32, 16, 1.154700517654419, 0.30000001192092896, 1, 1, 3};

// What a kind draws in one style, without the state: the shape's own call, and for the
// cylinder the quadric's style and normals set before it.
Calls shapeCalls(std::int32_t kind, bool wire, const Geometry& geometry);

struct BodyDraw {
    Vector3 position;
    float angle;
    Vector3 spinAxis;
    Vector3 scale;
    Vector3 centerOffset;
    Vector3 colour;
    std::optional<float> wireWidth; // the wireframe style, with the body's line width
    Calls shape;                    // shapeCalls(...), its last line the one drawn
};

// One body's draw: the modelview selected and pushed, translate, rotate, scale, centre,
// colour, the wireframe's width, the shape, pop. shapeState, when not empty, is appended
// to the shape's line as the log writes the state it is drawn with.
Calls bodyCalls(const BodyDraw& body, const std::string& shapeState = "");

// The lines with the state a primitive or shape was drawn with cut off.
Calls withoutState(const Calls& calls);

::testing::AssertionResult sameCalls(const Calls& got, const Calls& want);

} // namespace gltest

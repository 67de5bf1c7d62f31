#pragma once
// A body of the falling field: one of ten GLUT/GLU shapes with its size, colour, fill
// style, spin, scale, centring offset, position and bounding radius, and its drawing.

#include "support/vector3.h"

#include <cstdint>

class GLUquadric;

enum SolidKind : std::int32_t {
    Tetrahedron = 0,
    Cube = 1,
    Octahedron = 2,
    Dodecahedron = 3,
    Icosahedron = 4,
    Sphere = 5,
    Cylinder = 6,
    Cone = 7,
    Torus = 8,
    Teapot = 9,
};

class Solid {
public:
    Solid(SolidKind kind, float radius, int slices, int stacks, float edge, float innerRadius,
          float baseRadius, float topRadius, float height);
    Solid(const Solid&) = default;
    Solid& operator=(const Solid&) = default;
    virtual ~Solid() = default;

    void updateBoundingRadius();
    void scaleBy(Vector3 factors);
    void scaleBy(float factor);
    void randomize();
    void spin(float dt);
    void translate(Vector3 displacement);
    [[nodiscard]] double effectiveRadius() const;
    void draw(int forceWire) const;

    // Held as a plain integer: values outside the enumeration are legal and draw nothing.
    std::int32_t kind;
    float boundingRadius;
    float radius;
    std::int32_t slices;
    std::int32_t stacks;
    float edge;
    float innerRadius;
    float baseRadius;
    float topRadius;
    float height;
    Vector3 color{1.0F, 0.0F, 0.0F};
    bool filled = true;
    float lineWidth = 2.0F;
    Vector3 centerOffset = ZeroVector;
    Vector3 scale{1.0F, 1.0F, 1.0F};
    float angle = 0.0F;
    Vector3 spinAxis = ZeroVector;
    Vector3 position = ZeroVector;
    float spinRate = 0.0F;
};

// The one quadric every cylinder is drawn with; created before main, never deleted.
extern GLUquadric* cylinderQuadric;

void wireCylinder(double baseRadius, double topRadius, double height, int slices, int stacks);
void solidCylinder(double baseRadius, double topRadius, double height, int slices, int stacks);

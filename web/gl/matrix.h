#pragma once
// A 4x4 transform as GL keeps it: sixteen floats, column-major, and the flags that say
// what kind of transforms went into it. The flags choose between the full and the
// affine product, which differ only in the sign of some zeros: kept as the reference
// implementation keeps them so that every bit of a matrix read back matches.

#include <array>
#include <cstdint>

namespace fixedgl {

using Floats16 = std::array<float, 16>;

struct Matrix {
    Floats16 m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::uint32_t flags = 0;
};

void loadIdentity(Matrix& mat);
void loadFloats(Matrix& mat, const Floats16& m);
void multiplyFloats(Matrix& mat, const Floats16& m);
void translate(Matrix& mat, float x, float y, float z);
void scale(Matrix& mat, float x, float y, float z);
void rotate(Matrix& mat, float angleDegrees, float x, float y, float z);
void ortho(Matrix& mat, float left, float right, float bottom, float top, float zNear, float zFar);
void frustum(Matrix& mat, float left, float right, float bottom, float top, float zNear, float zFar);
// What the reference does with a matrix before it is copied or drawn with: a matrix
// multiplied by an arbitrary one has its kind worked out afresh from its values.
void analyse(Matrix& mat);

// a × b in float, every product and sum rounded in this order.
Floats16 product(const Floats16& a, const Floats16& b);

} // namespace fixedgl

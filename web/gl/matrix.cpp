/*
 * Applies GL's matrix operations in float and keeps, beside the sixteen values, flags telling what
 * kind of matrix they form. Translations, rotations, scales and projections add their kind to the
 * flags, and the rotations and projections then use them to choose between a short affine product
 * and the full one. Loading or multiplying by arbitrary values marks the matrix general until
 * analyse works out its kind from the values. Code that writes the values directly must update the
 * flags as well, or a later product may take the wrong path.
 */
#include "matrix.h"

#include <cmath>
#include <numbers>

namespace fixedgl {
namespace {

// The kind bits accumulate as operations are applied, so they describe what the matrix may
// contain. With none of them set it counts as an identity.
constexpr std::uint32_t flagGeneral = 0x1;
constexpr std::uint32_t flagRotation = 0x2;
constexpr std::uint32_t flagTranslation = 0x4;
constexpr std::uint32_t flagUniformScale = 0x8;
constexpr std::uint32_t flagGeneralScale = 0x10;
constexpr std::uint32_t flagGeneral3d = 0x20;
constexpr std::uint32_t flagPerspective = 0x40;
constexpr std::uint32_t flagSingular = 0x80;
// The dirty bits say what is out of date. dirtyFlags means the kind bits can't be relied on and
// must be read from the values; dirtyType alone leaves them standing.
constexpr std::uint32_t dirtyType = 0x100;
constexpr std::uint32_t dirtyFlags = 0x200;
constexpr std::uint32_t dirtyInverse = 0x400;
constexpr std::uint32_t geometryFlags = flagGeneral | flagRotation | flagTranslation | flagUniformScale |
                                        flagGeneralScale | flagGeneral3d | flagPerspective | flagSingular;
// These kinds all keep the bottom row at (0, 0, 0, 1), which product34 depends on. General and
// perspective are left out because they may not.
constexpr std::uint32_t affineFlags = flagRotation | flagTranslation | flagUniformScale | flagGeneralScale | flagGeneral3d;

// Dirty bits are outside geometryFlags, so they don't affect the answer.
bool onlyFlags(const Matrix& mat, std::uint32_t allowed) { return (geometryFlags & ~allowed & mat.flags) == 0; }

// Storage is column by column: at(0, 3), the x translation, is element 12.
constexpr int at(int row, int col) { return col * 4 + row; }

// Both factors must have the bottom row (0, 0, 0, 1). It is then written directly instead of
// computed, which takes 36 multiplications where the full product takes 64.
Floats16 product34(const Floats16& a, const Floats16& b)
{
    Floats16 p{};
    for (int i = 0; i < 3; ++i) {
        const float ai0 = a[at(i, 0)], ai1 = a[at(i, 1)], ai2 = a[at(i, 2)], ai3 = a[at(i, 3)];
        for (int j = 0; j < 3; ++j) {
            p[at(i, j)] = ai0 * b[at(0, j)] + ai1 * b[at(1, j)] + ai2 * b[at(2, j)];
        }
        p[at(i, 3)] = ai0 * b[at(0, 3)] + ai1 * b[at(1, 3)] + ai2 * b[at(2, 3)] + ai3;
    }
    p[at(3, 3)] = 1.0F;
    return p;
}

void multiplyBy(Matrix& mat, const Floats16& m, std::uint32_t flags)
{
    // The new factor's kind is merged before the test, so that both factors are covered. A frustum
    // brings in flagPerspective and so forces the full product, even onto an identity.
    mat.flags |= flags | dirtyType | dirtyInverse;
    mat.m = onlyFlags(mat, affineFlags) ? product34(mat.m, m) : product(mat.m, m);
}

constexpr Floats16 identityFloats{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The masks of the kinds of matrix: bit i for element i being 0, bit 16 + i for it being 1.
constexpr std::uint32_t zero(int i) { return 1U << i; }
// Element 5 being 1 is bit 21. Zeros and ones have separate bits, so one mask can ask for both,
// and an element it doesn't name may hold anything.
constexpr std::uint32_t one(int i) { return 1U << (i + 16); }
constexpr std::uint32_t maskNoTranslation = zero(12) | zero(13) | zero(14);
constexpr std::uint32_t maskNo2dScale = one(0) | one(5);
constexpr std::uint32_t maskIdentity = one(0) | zero(4) | zero(8) | zero(12) | zero(1) | one(5) | zero(9) | zero(13) |
                                       zero(2) | zero(6) | one(10) | zero(14) | zero(3) | zero(7) | zero(11) | one(15);
// Leaves free the x and y scales (0 and 5) and the x and y translation (12 and 13).
constexpr std::uint32_t mask2dNoRotation = zero(4) | zero(8) | zero(1) | zero(9) | zero(2) | zero(6) | one(10) |
                                           zero(14) | zero(3) | zero(7) | zero(11) | one(15);
constexpr std::uint32_t mask2d = zero(8) | zero(9) | zero(2) | zero(6) | one(10) | zero(14) | zero(3) | zero(7) |
                                 zero(11) | one(15);
constexpr std::uint32_t mask3dNoRotation = zero(4) | zero(8) | zero(1) | zero(9) | zero(2) | zero(6) | zero(3) |
                                           zero(7) | zero(11) | one(15);
// Fixes just the bottom row, so this fits any affine matrix.
constexpr std::uint32_t mask3d = zero(3) | zero(7) | zero(11) | one(15);

float square(float v) { return v * v; }
float dot2(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1]; }
float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// The tests below square both sides, which compares magnitudes without taking an absolute value: a
// difference passes as zero within about one millionth.
constexpr float epsilon = 1e-6F;

std::uint32_t valueMask(const Floats16& m)
{
    std::uint32_t mask = 0;
    for (int i = 0; i < 16; ++i) {
        if (m[static_cast<std::size_t>(i)] == 0.0F) {
            mask |= zero(i);
        }
    }
    // Ones are looked for on the diagonal alone, as the masks ask for them nowhere else. The
    // comparison is exact, so 0.9999999 doesn't count.
    for (int i : {0, 5, 10, 15}) {
        if (m[static_cast<std::size_t>(i)] == 1.0F) {
            mask |= one(i);
        }
    }
    return mask;
}

// The x and y columns should have length 1 and be perpendicular for a rotation. Scaling both by 2
// gives squared lengths of 4, which is a general scale because z stays at 1. Columns (1, 0) and
// (1, 1) have the dot product 1, so they are general 3D.
std::uint32_t flags2d(const Floats16& m)
{
    const float mm = dot2(&m[0], &m[0]);
    const float m4m4 = dot2(&m[4], &m[4]);
    const float mm4 = dot2(&m[0], &m[4]);
    std::uint32_t flags = 0;
    if (square(mm - 1) > square(epsilon) || square(m4m4 - 1) > square(epsilon)) {
        flags |= flagGeneralScale;
    }
    return flags | (square(mm4) > square(epsilon) ? flagGeneral3d : flagRotation);
}

std::uint32_t flags3dNoRotation(const Floats16& m)
{
    // Equal diagonal elements are a uniform scale, as in 2, 2, 2. With 1, 1, 1 no scale flag is
    // set: this is how a pure translation along z ends up.
    if (square(m[0] - m[5]) < square(epsilon) && square(m[0] - m[10]) < square(epsilon)) {
        return square(m[0] - 1.0F) > square(epsilon) ? flagUniformScale : 0U;
    }
    return flagGeneralScale;
}

std::uint32_t flags3d(const Floats16& m)
{
    const float c1 = dot3(&m[0], &m[0]);
    const float c2 = dot3(&m[4], &m[4]);
    const float c3 = dot3(&m[8], &m[8]);
    const float d1 = dot3(&m[0], &m[4]);
    std::uint32_t flags = 0;
    if (square(c1 - c2) < square(epsilon) && square(c1 - c3) < square(epsilon)) {
        if (square(c1 - 1.0F) > square(epsilon)) {
            flags |= flagUniformScale;
        }
    } else {
        flags |= flagGeneralScale;
    }
    if (!(square(d1) < square(epsilon))) {
        return flags | flagGeneral3d;
    }
    // For a rotation the third column is the cross product of the first two, so this difference is
    // zero. A mirrored third column fails the test. So does a rotation scaled by 2, whose cross
    // product has length 4 against a column of length 2; it becomes uniform scale plus general 3D.
    const float cross[3] = {m[1] * m[6] - m[2] * m[5] - m[8], m[2] * m[4] - m[0] * m[6] - m[9],
                            m[0] * m[5] - m[1] * m[4] - m[10]};
    return flags | (dot3(cross, cross) < square(epsilon) ? flagRotation : flagGeneral3d);
}

std::uint32_t flagsFromValues(const Floats16& m)
{
    const std::uint32_t mask = valueMask(m);
    // Translation is settled on its own, since the later masks leave some or all of its elements
    // free.
    std::uint32_t flags = (mask & maskNoTranslation) != maskNoTranslation ? flagTranslation : 0U;
    if (mask == maskIdentity) {
        return flags;
    }
    // The tests run from the narrowest kind to the widest and the first match wins. A matrix that
    // fits this mask also fits the ones below, so changing the order would give it a broader kind.
    if ((mask & mask2dNoRotation) == mask2dNoRotation) {
        return flags | ((mask & maskNo2dScale) != maskNo2dScale ? flagGeneralScale : 0U);
    }
    if ((mask & mask2d) == mask2d) {
        return flags | flags2d(m);
    }
    if ((mask & mask3dNoRotation) == mask3dNoRotation) {
        return flags | flags3dNoRotation(m);
    }
    if ((mask & mask3d) == mask3d) {
        return flags | flags3d(m);
    }
    // A perspective projection counts as general too.
    return flags | flagGeneral;
}

// The rotation about a coordinate axis, with exact zeros and ones off its plane.
bool axisRotation(Floats16& r, float s, float c, float x, float y, float z)
{
    // Turns axis a towards axis b and writes just their four elements; the caller must pass r as
    // an identity. With s = 1 and c = 0 in plane(0, 1), x goes to y. A negative axis reverses the
    // turn.
    auto plane = [&](int a, int b, bool negative) {
        r[at(a, a)] = c;
        r[at(b, b)] = c;
        r[at(a, b)] = negative ? s : -s;
        r[at(b, a)] = negative ? -s : s;
    };
    // The length of an axis along a coordinate direction doesn't matter here, just its sign, so
    // (0, 0, 5) needs no normalising.
    if (x == 0.0F && y == 0.0F) {
        if (z == 0.0F) {
            // An axis of all zeros goes back to rotate, whose length test then leaves the matrix
            // alone.
            return false;
        }
        plane(0, 1, z < 0.0F);
        return true;
    }
    if (x == 0.0F && z == 0.0F) {
        plane(2, 0, y < 0.0F);
        return true;
    }
    if (y == 0.0F && z == 0.0F) {
        plane(1, 2, x < 0.0F);
        return true;
    }
    return false;
}

} // namespace

// With column vectors, b acts on a point before a does. The result is built apart from both
// factors, so a caller may assign it over one of them.
Floats16 product(const Floats16& a, const Floats16& b)
{
    Floats16 p{};
    for (int i = 0; i < 4; ++i) {
        const float ai0 = a[at(i, 0)], ai1 = a[at(i, 1)], ai2 = a[at(i, 2)], ai3 = a[at(i, 3)];
        for (int j = 0; j < 4; ++j) {
            p[at(i, j)] = ai0 * b[at(0, j)] + ai1 * b[at(1, j)] + ai2 * b[at(2, j)] + ai3 * b[at(3, j)];
        }
    }
    return p;
}

void loadIdentity(Matrix& mat)
{
    // The kind flags stay: only a new look at the values would clear them.
    mat.m = identityFloats;
    // With dirtyFlags cleared, analyse won't revise the kept kinds until values are loaded or
    // multiplied in again. An old general or perspective bit costs later products the short path
    // but not their correctness, as the full product handles every kind.
    mat.flags &= ~(dirtyFlags | dirtyType | dirtyInverse);
}

void loadFloats(Matrix& mat, const Floats16& m)
{
    mat.m = m;
    // General is the cautious assumption: until analyse runs, rotations and projections use the
    // full product.
    mat.flags = flagGeneral | dirtyType | dirtyFlags | dirtyInverse;
}

void multiplyFloats(Matrix& mat, const Floats16& m)
{
    // Multiplying by an exact identity returns before the flags change, so the matrix isn't marked
    // general for nothing.
    if (m == identityFloats) {
        return;
    }
    mat.flags |= flagGeneral | dirtyType | dirtyInverse | dirtyFlags;
    mat.m = product(mat.m, m);
}

// Equals multiplying by a translation matrix on the right, but just the last column changes, so it
// can be done in place. After a scale by 2, translate(3, 0, 0) puts 6 in element 12. The bottom
// row is included so that this also holds for a perspective matrix.
void translate(Matrix& mat, float x, float y, float z)
{
    Floats16& m = mat.m;
    for (int row = 0; row < 4; ++row) {
        m[at(row, 3)] = m[at(row, 0)] * x + m[at(row, 1)] * y + m[at(row, 2)] * z + m[at(row, 3)];
    }
    mat.flags |= flagTranslation | dirtyType | dirtyInverse;
}

// Scales the columns and not the rows, so the scale acts on points before what the matrix already
// did. The translation column stays as it was.
void scale(Matrix& mat, float x, float y, float z)
{
    Floats16& m = mat.m;
    for (int row = 0; row < 4; ++row) {
        m[at(row, 0)] *= x;
        m[at(row, 1)] *= y;
        m[at(row, 2)] *= z;
    }
    const bool uniform = std::fabs(x - y) < 1e-8F && std::fabs(x - z) < 1e-8F;
    mat.flags |= (uniform ? flagUniformScale : flagGeneralScale) | dirtyType | dirtyInverse;
}

void rotate(Matrix& mat, float angleDegrees, float x, float y, float z)
{
    if (angleDegrees == 0.0F) {
        return;
    }
    // The angle goes to radians in double and the sine and cosine are taken in float.
    const auto radians = static_cast<float>(static_cast<double>(angleDegrees) * std::numbers::pi / 180.0);
    const float s = std::sin(radians);
    const float c = std::cos(radians);
    Floats16 r = identityFloats;
    if (!axisRotation(r, s, c, x, y, z)) {
        const float mag = std::sqrt(x * x + y * y + z * z);
        // Too short an axis to give a reliable direction leaves both matrix and flags unchanged.
        // Axes along a coordinate direction were handled above and don't reach this limit.
        if (mag <= 1.0e-4F) {
            return;
        }
        x /= mag;
        y /= mag;
        z /= mag;
        // The usual axis and angle formula, which needs the unit axis made above. For 120 degrees
        // about (1, 1, 1), c is -0.5 and oneC is 1.5, so the first column comes to (0, 1, 0): x
        // turns into y.
        const float oneC = 1.0F - c;
        r[at(0, 0)] = (oneC * (x * x)) + c;
        r[at(0, 1)] = (oneC * (x * y)) - z * s;
        r[at(0, 2)] = (oneC * (z * x)) + y * s;
        r[at(1, 0)] = (oneC * (x * y)) + z * s;
        r[at(1, 1)] = (oneC * (y * y)) + c;
        r[at(1, 2)] = (oneC * (y * z)) - x * s;
        r[at(2, 0)] = (oneC * (z * x)) - y * s;
        r[at(2, 1)] = (oneC * (y * z)) + x * s;
        r[at(2, 2)] = (oneC * (z * z)) + c;
    }
    multiplyBy(mat, r, flagRotation);
}

// Maps each pair of planes to -1 and 1. With left 0 and right 800 the scale is 0.0025 and the
// offset -1, so x = 800 lands on 1. The planes of a pair must differ, because their difference is
// the divisor.
void ortho(Matrix& mat, float left, float right, float bottom, float top, float zNear, float zFar)
{
    Floats16 m{};
    m[at(0, 0)] = 2.0F / (right - left);
    m[at(0, 3)] = -(right + left) / (right - left);
    m[at(1, 1)] = 2.0F / (top - bottom);
    m[at(1, 3)] = -(top + bottom) / (top - bottom);
    m[at(2, 2)] = -2.0F / (zFar - zNear);
    m[at(2, 3)] = -(zFar + zNear) / (zFar - zNear);
    m[at(3, 3)] = 1.0F;
    multiplyBy(mat, m, flagGeneralScale | flagTranslation);
}

void frustum(Matrix& mat, float left, float right, float bottom, float top, float zNear, float zFar)
{
    Floats16 m{};
    m[at(0, 0)] = (2.0F * zNear) / (right - left);
    m[at(1, 1)] = (2.0F * zNear) / (top - bottom);
    m[at(0, 2)] = (right + left) / (right - left);
    m[at(1, 2)] = (top + bottom) / (top - bottom);
    m[at(2, 2)] = -(zFar + zNear) / (zFar - zNear);
    m[at(2, 3)] = -(2.0F * zFar * zNear) / (zFar - zNear);
    // Puts the negated eye z into w, which the later division uses for foreshortening. With zNear
    // 1 and zFar 3 the z row is -2 and -3: z = -1 gives -1 / 1, the near end, and z = -3 gives 3 /
    // 3, the far end.
    m[at(3, 2)] = -1.0F;
    multiplyBy(mat, m, flagPerspective);
}

void analyse(Matrix& mat)
{
    // The values are examined just when their kind is in doubt. After translations, rotations and
    // scales alone the accumulated kinds stand. Once an affine matrix that was loaded as general
    // is reclassified here, it can use the short product again.
    if ((mat.flags & dirtyType) != 0 && (mat.flags & dirtyFlags) != 0) {
        mat.flags = (mat.flags & ~geometryFlags) | flagsFromValues(mat.m);
    }
    mat.flags &= ~(dirtyFlags | dirtyType | dirtyInverse);
}

} // namespace fixedgl

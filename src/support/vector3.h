#pragma once
// The one geometric value type: positions, directions, scale factors and colours
// (x red, y green, z blue). Components are single precision; every operation works
// in double precision and rounds once when it stores a component.

#include <cmath>

struct Vector3 {
    float x;
    float y;
    float z;

    // Returned as a double on purpose: callers keep computing with it (the far plane,
    // a body's effective radius) and must not lose the bits a float would drop.
    [[nodiscard]] double magnitude() const
    {
        const double xx = static_cast<double>(x) * x;
        const double yy = static_cast<double>(y) * y;
        const double zz = static_cast<double>(z) * z;
        return std::sqrt((xx + yy) + zz);
    }
};

[[nodiscard]] inline Vector3 scaled(float s, const Vector3& v)
{
    const double f = s;
    return {static_cast<float>(f * v.x), static_cast<float>(f * v.y), static_cast<float>(f * v.z)};
}

[[nodiscard]] inline Vector3 difference(const Vector3& a, const Vector3& b)
{
    return {static_cast<float>(static_cast<double>(a.x) - b.x),
            static_cast<float>(static_cast<double>(a.y) - b.y),
            static_cast<float>(static_cast<double>(a.z) - b.z)};
}

inline constexpr Vector3 ZeroVector{0.0F, 0.0F, 0.0F};
inline constexpr Vector3 UnitX{1.0F, 0.0F, 0.0F};
inline constexpr Vector3 UnitY{0.0F, 1.0F, 0.0F};
inline constexpr Vector3 UnitZ{0.0F, 0.0F, 1.0F};

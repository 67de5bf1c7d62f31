/*
 * Computes a vertex's colour by summing emission, ambient, diffuse and specular terms over the
 * enabled lights. Directional lights have their vectors worked out once in place, while positional
 * ones get theirs for each vertex. A directional light's position must therefore be changed
 * through place, or its stored vectors go stale.
 */
#include "lighting.h"

#include <algorithm>
#include <cmath>

namespace fixedgl {
namespace {

float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A zero vector comes back unchanged instead of being divided by zero. Its dot products are then
// 0, so a light exactly at a vertex adds no diffuse or specular.
Vec3 normalised(const Vec3& v)
{
    const float length = std::sqrt(dot(v, v));
    if (length == 0.0F) {
        return v;
    }
    return {v[0] / length, v[1] / length, v[2] / length};
}

void addProduct(Vec3& sum, float weight, const Rgba& a, const Rgba& b)
{
    for (std::size_t i = 0; i < 3; ++i) {
        sum[i] += weight * (a[i] * b[i]);
    }
}

float clampUnit(float v) { return std::clamp(v, 0.0F, 1.0F); }

} // namespace

void place(Light& light, const Rgba& eyePosition)
{
    light.position = eyePosition;
    const Vec3 l = normalised({eyePosition[0], eyePosition[1], eyePosition[2]});
    light.towards = l;
    // The viewer at infinity lies along +z, so adding (0, 0, 1) and normalising gives the half
    // vector: (1, 0, 0) becomes about (0.707, 0, 0.707).
    light.half = normalised({l[0], l[1], l[2] + 1.0F});
}

Lighting::Lighting()
{
    // Light 0 alone is white by default.
    lights[0].diffuse = {1.0F, 1.0F, 1.0F, 1.0F};
    lights[0].specular = {1.0F, 1.0F, 1.0F, 1.0F};
}

bool anyPositional(const Lighting& lighting)
{
    return std::any_of(lighting.lights.begin(), lighting.lights.end(),
                       [](const Light& l) { return l.enabled && l.position[3] != 0.0F; });
}

namespace {

// The unit vectors towards the light and halfway to the viewer, for a vertex here. A
// light at a position has no attenuation and no spot: the defaults, which this layer
// does not let change.
void directions(const Light& light, const Vec3& eyePosition, Vec3& towards, Vec3& half)
{
    if (light.position[3] == 0.0F) {
        towards = light.towards;
        half = light.half;
        return;
    }
    // The position is homogeneous: (2, 4, 6, 2) stands for the point (1, 2, 3).
    const float w = light.position[3];
    towards = normalised({light.position[0] / w - eyePosition[0], light.position[1] / w - eyePosition[1],
                          light.position[2] / w - eyePosition[2]});
    half = normalised({towards[0], towards[1], towards[2] + 1.0F});
}

} // namespace

Rgba litColour(const Lighting& lighting, const Material& material, const Vec3& eyeNormal, const Vec3& eyePosition)
{
    Vec3 sum{material.emission[0], material.emission[1], material.emission[2]};
    addProduct(sum, 1.0F, material.ambient, lighting.globalAmbient);
    for (const Light& light : lighting.lights) {
        if (!light.enabled) {
            continue;
        }
        // Ambient comes before the facing test, so a light behind the surface still adds it.
        addProduct(sum, 1.0F, material.ambient, light.ambient);
        Vec3 towards{};
        Vec3 half{};
        directions(light, eyePosition, towards, half);
        const float diffuse = dot(eyeNormal, towards);
        // Written as a negation so that a NaN is skipped too. Skipping here also drops the
        // highlight of a surface turned away from the light.
        if (!(diffuse > 0.0F)) {
            continue;
        }
        addProduct(sum, diffuse, material.diffuse, light.diffuse);
        const float facing = dot(eyeNormal, half);
        if (facing > 0.0F) {
            // A shininess of 0 makes the power 1, giving the full specular colour wherever facing
            // is positive.
            addProduct(sum, std::pow(facing, material.shininess), material.specular, light.specular);
        }
    }
    // Clamping waits for the whole sum, so 0.7 + 0.6 saturates to 1. Alpha comes from the diffuse
    // material alone.
    return {clampUnit(sum[0]), clampUnit(sum[1]), clampUnit(sum[2]), clampUnit(material.diffuse[3])};
}

} // namespace fixedgl

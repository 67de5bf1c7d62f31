#include "lighting.h"

#include <algorithm>
#include <cmath>

namespace fixedgl {
namespace {

float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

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

// A positional light is lit as if it were directional: the program gives only
// directions, and a positional light would need the vertex's eye position.
void place(Light& light, const Rgba& eyePosition)
{
    light.position = eyePosition;
    const Vec3 l = normalised({eyePosition[0], eyePosition[1], eyePosition[2]});
    light.towards = l;
    light.half = normalised({l[0], l[1], l[2] + 1.0F});
}

Lighting::Lighting()
{
    // Light 0 alone is white by default.
    lights[0].diffuse = {1.0F, 1.0F, 1.0F, 1.0F};
    lights[0].specular = {1.0F, 1.0F, 1.0F, 1.0F};
}

Rgba litColour(const Lighting& lighting, const Material& material, const Vec3& eyeNormal)
{
    Vec3 sum{material.emission[0], material.emission[1], material.emission[2]};
    addProduct(sum, 1.0F, material.ambient, lighting.globalAmbient);
    for (const Light& light : lighting.lights) {
        if (!light.enabled) {
            continue;
        }
        addProduct(sum, 1.0F, material.ambient, light.ambient);
        const float diffuse = dot(eyeNormal, light.towards);
        if (!(diffuse > 0.0F)) {
            continue;
        }
        addProduct(sum, diffuse, material.diffuse, light.diffuse);
        const float facing = dot(eyeNormal, light.half);
        if (facing > 0.0F) {
            addProduct(sum, std::pow(facing, material.shininess), material.specular, light.specular);
        }
    }
    return {clampUnit(sum[0]), clampUnit(sum[1]), clampUnit(sum[2]), clampUnit(material.diffuse[3])};
}

} // namespace fixedgl

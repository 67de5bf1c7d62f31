#pragma once
// GL's lighting equation for the state this layer keeps: lights in a direction or at a
// position (without attenuation or spot, GL's defaults), a global ambient light, one
// front material with ambient, diffuse, specular, emission and shininess, an infinite
// viewer and one-sided lighting. Evaluated once per vertex, in float, with the normal
// it is given (the context renormalises it only under GL_NORMALIZE).

#include <array>

namespace fixedgl {

using Rgba = std::array<float, 4>;
using Vec3 = std::array<float, 3>;

struct Material {
    Rgba ambient{0.2F, 0.2F, 0.2F, 1.0F};
    Rgba diffuse{0.8F, 0.8F, 0.8F, 1.0F};
    Rgba specular{0.0F, 0.0F, 0.0F, 1.0F};
    Rgba emission{0.0F, 0.0F, 0.0F, 1.0F};
    float shininess = 0.0F;
};

struct Light {
    bool enabled = false;
    Rgba ambient{0.0F, 0.0F, 0.0F, 1.0F};
    Rgba diffuse{0.0F, 0.0F, 0.0F, 1.0F};
    Rgba specular{0.0F, 0.0F, 0.0F, 1.0F};
    // In eye coordinates, as the modelview matrix placed it when it was given.
    Rgba position{0.0F, 0.0F, 1.0F, 0.0F};
    // Worked out from a direction (w = 0) when it is given (place): the unit vector
    // towards the light, and the unit half vector between it and the viewer at infinity.
    Vec3 towards{0.0F, 0.0F, 1.0F};
    Vec3 half{0.0F, 0.0F, 1.0F};
};

// Gives a light its position in eye coordinates.
void place(Light& light, const Rgba& eyePosition);

inline constexpr int lightCount = 8;

struct Lighting {
    std::array<Light, lightCount> lights{};
    Rgba globalAmbient{0.2F, 0.2F, 0.2F, 1.0F};
    Lighting();
};

// Whether a light at a position (w != 0) is enabled: only then does a vertex's eye
// position enter its colour.
bool anyPositional(const Lighting& lighting);

// The colour of a vertex with this eye-space normal and position, each component
// clamped to [0, 1].
Rgba litColour(const Lighting& lighting, const Material& material, const Vec3& eyeNormal, const Vec3& eyePosition);

} // namespace fixedgl

/*
 * Loads four directional lights and a white starting material into OpenGL's fixed-function state,
 * then turns each requested colour into a front-face material. setMaterialColor replaces only the
 * ambient and diffuse parts, so the specular colour and shininess from setLighting stay in force
 * for every later colour. Both functions need a current GL context.
 */
#include "render/lighting.h"

#include <GL/gl.h>

#include <array>

namespace {

using Rgba = std::array<GLfloat, 4>;

constexpr Rgba materialSpecular{0.6F, 0.6F, 0.6F, 1.0F};
constexpr std::array<GLfloat, 1> materialShininess{2.0F};
constexpr Rgba materialWhite{1.0F, 1.0F, 1.0F, 1.0F};
constexpr Rgba globalAmbient{0.75F, 0.75F, 0.75F, 1.0F};

struct Light {
    GLenum id;
    Rgba ambient;
    Rgba position;
    Rgba diffuse;
    Rgba specular;
};

// Directional lights (w = 0); positions are world directions towards each light, since
// the modelview matrix is the identity whenever they are given.
constexpr std::array<Light, 4> lights{{
    {GL_LIGHT0, {0.1F, 0.1F, 0.1F, 1.0F}, {-1.0F, -0.5F, -1.0F, 0.0F}, {0.1F, 0.1F, 0.4F, 1.0F}, {0.1F, 0.1F, 0.4F, 1.0F}},
    {GL_LIGHT1, {0.0F, 0.0F, 0.0F, 0.0F}, {1.0F, -0.5F, -1.0F, 0.0F}, {0.4F, 0.1F, 0.1F, 1.0F}, {0.4F, 0.1F, 0.1F, 1.0F}},
    {GL_LIGHT2, {0.0F, 0.0F, 0.0F, 0.0F}, {0.0F, 1.0F, -1.0F, 0.0F}, {0.1F, 0.4F, 0.1F, 1.0F}, {0.1F, 0.4F, 0.1F, 1.0F}},
    {GL_LIGHT3, {0.0F, 0.0F, 0.0F, 0.0F}, {0.0F, 0.0F, 1.0F, 0.0F}, {0.25F, 0.25F, 0.25F, 1.0F}, {0.25F, 0.25F, 0.25F, 1.0F}},
}};

// Not-a-number fails the first comparison and becomes 0 as well.
GLfloat clampUnit(float value)
{
    if (!(value >= 0.0F)) {
        return 0.0F;
    }
    return value > 1.0F ? 1.0F : value;
}

} // namespace

void setLighting(bool enabled)
{
    // With lighting off, GL colours vertices from the current glColor and ignores the material, so
    // colours chosen through setMaterialColor no longer show.
    if (!enabled) {
        glDisable(GL_LIGHTING);
        return;
    }
    glEnable(GL_LIGHTING);
    glMaterialfv(GL_FRONT, GL_SPECULAR, materialSpecular.data());
    glMaterialfv(GL_FRONT, GL_SHININESS, materialShininess.data());
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, materialWhite.data());
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, globalAmbient.data());
    for (const Light& light : lights) {
        glDisable(light.id);
    }
    for (const Light& light : lights) {
        glEnable(light.id);
        glLightfv(light.id, GL_AMBIENT, light.ambient.data());
        glLightfv(light.id, GL_POSITION, light.position.data());
        glLightfv(light.id, GL_DIFFUSE, light.diffuse.data());
        glLightfv(light.id, GL_SPECULAR, light.specular.data());
    }
}

void setMaterialColor(Vector3 color)
{
    // Each channel is clamped on its own, so (1.3, 0.5, -0.2) becomes (1, 0.5, 0): an over-bright
    // colour can shift in hue rather than just dim. Alpha is fixed at 1.
    const GLfloat red = clampUnit(color.x);
    const GLfloat green = clampUnit(color.y);
    const GLfloat blue = clampUnit(color.z);
    const Rgba material{red, green, blue, 1.0F};
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, material.data());
}

#include "field/field.h"

#include "app/settings.h"
#include "support/random_source.h"

#include <cmath>

constinit float fallScale = static_cast<float>(defaultSettings.boxHalfZ * 0.25);
constinit float frameDelta = 0.0F;

namespace {

std::unique_ptr<Solid> createBody()
{
    static const auto edge = static_cast<float>(std::sqrt(4.0 / 3.0));
    auto body = std::make_unique<Solid>(Sphere, 1.0F, 32, 16, edge, 0.3F, 1.0F, 1.0F, 3.0F);
    body->randomize();
    // Only the middle half of the width and depth, any height; drawn z, then y, then x.
    RandomSource* source = RandomSource::instance();
    const auto z = static_cast<float>(source->realBetween(static_cast<float>(-settings.boxHalfZ),
                                                          static_cast<float>(settings.boxHalfZ)));
    const auto y = static_cast<float>(source->realBetween(static_cast<float>(-0.5 * settings.boxHalfY),
                                                          static_cast<float>(0.5 * settings.boxHalfY)));
    const auto x = static_cast<float>(source->realBetween(static_cast<float>(-0.5 * settings.boxHalfX),
                                                          static_cast<float>(0.5 * settings.boxHalfX)));
    body->position = Vector3{x, y, z};
    return body;
}

void refill(Field& field)
{
    while (field.size() < static_cast<std::size_t>(settings.solidCount < 0 ? 0 : settings.solidCount)) {
        field.push_back(createBody());
    }
}

void lower(Solid& body)
{
    const double drop = body.effectiveRadius() * fallScale * frameDelta;
    body.translate(scaled(static_cast<float>(-drop), UnitZ));
}

} // namespace

Field& bodies()
{
    static Field field;
    return field;
}

void advanceField()
{
    Field& field = bodies();
    refill(field);
    // By index, erasing in place: every body is advanced exactly once per call, also the
    // one that moves up into the place of a body just removed.
    std::size_t index = 0;
    while (index < field.size()) {
        Solid& body = *field[index];
        body.spin(frameDelta);
        lower(body);
        body.draw(0);
        if (body.position.z < -settings.boxHalfZ) {
            field.erase(field.begin() + static_cast<std::ptrdiff_t>(index));
        } else {
            ++index;
        }
    }
}

/*
 * Produces random numbers from a single 32-bit state that nextRaw advances. Reals, integers,
 * choices and directions are all built on nextRaw, so adding, dropping or reordering a draw shifts
 * what later calls receive. ballPoint and unitDirection retry until a point fits, so the number of
 * draws they use varies.
 */
#include "support/random_source.h"

#include <cmath>

namespace {

RandomSource* sharedSource = nullptr;

constexpr std::uint32_t congruentialStep(std::uint32_t x)
{
    return x * 214013U + 2531011U;
}

double squaredLength(float x, float y, float z)
{
    return (static_cast<double>(x) * x + static_cast<double>(y) * y) + static_cast<double>(z) * z;
}

} // namespace

RandomSource::RandomSource(std::uint32_t seed)
{
    setSeed(seed);
}

RandomSource* RandomSource::instance()
{
    if (sharedSource == nullptr) {
        sharedSource = new RandomSource(1);
    }
    return sharedSource;
}

void RandomSource::setSeed(std::uint32_t seed)
{
    initialSeed = seed;
    current = seed;
}

std::uint32_t RandomSource::nextRaw()
{
    // Two steps make one output: the upper half of a fills the high 16 bits and the upper half of
    // b the low 16. The low bits of a power-of-two congruential generator repeat with short
    // periods, so they are left out.
    const std::uint32_t a = congruentialStep(current);
    const std::uint32_t b = congruentialStep(a);
    current = b;
    return (a & 0xFFFF0000U) | (b >> 16);
}

double RandomSource::unitReal()
{
    return static_cast<double>(nextRaw()) * 0x1p-32;
}

double RandomSource::signedReal()
{
    return 2.0 * unitReal() - 1.0;
}

double RandomSource::realBetween(float lo, float hi)
{
    const double u = unitReal();
    const double d = static_cast<double>(hi) - lo;
    const double spread = u * d;
    return spread + lo;
}

std::int32_t RandomSource::integerBetween(std::int32_t a, std::int32_t b)
{
    // Equal bounds return without a draw, leaving the sequence where it was.
    if (a == b) {
        return a;
    }
    const std::int32_t lo = a < b ? a : b;
    const std::int32_t hi = a < b ? b : a;
    // Both ends are included, so 0 to 9 gives a count of 10 and offsets 0 to 9. Unsigned
    // arithmetic keeps wide ranges from overflowing.
    const std::uint32_t count = static_cast<std::uint32_t>(hi) - static_cast<std::uint32_t>(lo) + 1U;
    // count is 0 only for the full 32-bit range; then every output is already in range.
    const std::uint32_t offset = count == 0U ? nextRaw() : nextRaw() % count;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(lo) + offset);
}

bool RandomSource::chance(float p)
{
    if (p == 0.5F) {
        return (nextRaw() & 1U) == 1U;
    }
    return unitReal() < static_cast<double>(p);
}

void RandomSource::ballPoint(float& x, float& y, float& z)
{
    // Points of the cube outside the unit ball are drawn again; keeping them would favour
    // directions towards the cube's corners once unitDirection normalises.
    do {
        x = static_cast<float>(signedReal());
        y = static_cast<float>(signedReal());
        z = static_cast<float>(signedReal());
    } while (squaredLength(x, y, z) > 1.0);
}

void RandomSource::unitDirection(float& x, float& y, float& z)
{
    // Points almost at the centre are redrawn, so the divisions below never meet a length of zero.
    double length = 0.0;
    do {
        ballPoint(x, y, z);
        length = std::sqrt(squaredLength(x, y, z));
    } while (length <= 0.001);
    x = static_cast<float>(x / length);
    y = static_cast<float>(y / length);
    z = static_cast<float>(z / length);
}

Vector3 RandomSource::componentsBetween(float lo)
{
    // Drawn blue first: the order is part of the fixed sequence.
    const auto z = static_cast<float>(realBetween(lo, 1.0F));
    const auto y = static_cast<float>(realBetween(lo, 1.0F));
    const auto x = static_cast<float>(realBetween(lo, 1.0F));
    return {x, y, z};
}

Vector3 randomDirection()
{
    Vector3 direction = ZeroVector;
    RandomSource::instance()->unitDirection(direction.x, direction.y, direction.z);
    return direction;
}

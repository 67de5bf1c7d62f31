#pragma once
// The program's only pseudo-random generator. Its sequence is fixed (seed 1, never
// reseeded by the program), and so is the order of the draws inside every operation:
// together they make every run show the same bodies.

#include "support/vector3.h"

#include <cstdint>

class RandomSource {
public:
    explicit RandomSource(std::uint32_t seed);

    // The shared instance, created with seed 1 on first use and never destroyed.
    static RandomSource* instance();

    void setSeed(std::uint32_t seed);
    std::uint32_t nextRaw();
    double unitReal();
    double signedReal();
    double realBetween(float lo, float hi);
    std::int32_t integerBetween(std::int32_t a, std::int32_t b);
    bool chance(float p);
    void ballPoint(float& x, float& y, float& z);
    void unitDirection(float& x, float& y, float& z);
    Vector3 componentsBetween(float lo);

    std::uint32_t initialSeed = 0;
    std::uint32_t current = 0;
};

Vector3 randomDirection();

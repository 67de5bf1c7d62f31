#pragma once
// The program's compiled-in configuration. It is plain data that every layer reads;
// only the keyboard and reshape callbacks change it at run time.

#include <cstdint>

struct Settings {
    double zoomStep = 0.8;
    double windowWidth = 640.0;
    double aspect = 4.0 / 3.0;
    double boxHalfX = 20.0;
    double boxHalfY = 15.0;
    double boxHalfZ = 50.0;
    double zoom = 0.8;
    double frameTime = 1.0 / 60.0;
    bool animating = true;
    bool perspective = true;
    bool lighting = true;
    std::int32_t solidCount = 35;
    const char* title = "Kelvane 3, Halloween, 2003, Brannoch";
};

// Constant data: in place before any start-up code runs, so values derived from the
// box (the eye, the fall speed) can be computed from it at compile time.
inline constexpr Settings defaultSettings{};

extern Settings settings;

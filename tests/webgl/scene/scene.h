#pragma once
// One fixed picture drawn with GL 1.1, GLU and GLUT's shapes as the program draws (its
// lights, flat shading, depth test, blending, wide and smoothed lines): natively on Mesa
// and in the browser on the fixed-function layer over WebGL, whose pixels the test
// compares at the points listed here.

#include <vector>

inline constexpr int sceneWidth = 320;
inline constexpr int sceneHeight = 240;

struct SamplePoint {
    const char* what;
    int x; // window coordinates, from the bottom left
    int y;
};

// A frame before the scene, which the scene must clear away.
void drawStaleFrame();
void drawScene();
std::vector<SamplePoint> samplePoints();

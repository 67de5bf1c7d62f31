#pragma once
// The fixed camera below the box and the projection. The whole camera transform lives
// on the projection matrix, so eye coordinates are world coordinates.

#include "support/vector3.h"

extern Vector3 eye;

// Leaves GL_PROJECTION as the current matrix.
void applyProjection(double zoomFactor);

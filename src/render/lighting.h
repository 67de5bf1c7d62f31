#pragma once
// Fixed-function lighting set once at start-up, and the one way colours are chosen:
// every colour in the picture is a lit front-material colour.

#include "support/vector3.h"

void setLighting(bool enabled);
// Only a material call, so it may be used between glBegin and glEnd.
void setMaterialColor(Vector3 color);

#pragma once
// What the render layer offers: the camera and projection, lighting and material
// colour, and the drawing of one frame.

#include "render/camera.h"
#include "render/frame.h"
#include "render/lighting.h"

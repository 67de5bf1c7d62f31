#pragma once
// What the application shell offers: the settings, the one-time OpenGL set-up and the
// GLUT callbacks. main itself lives in main.cpp.

#include "app/callbacks.h"
#include "app/graphics.h"
#include "app/settings.h"

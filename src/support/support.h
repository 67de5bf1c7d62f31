#pragma once
// What the support layer offers: the vector type, the shared random source and the
// frame timer with its platform clock. Nothing here knows about OpenGL.

#include "support/clock.h"
#include "support/frame_timer.h"
#include "support/random_source.h"
#include "support/vector3.h"

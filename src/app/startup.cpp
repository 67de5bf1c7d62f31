// The program-wide objects that need code to run before main.
//
// C++ orders dynamic initialisation only within one translation unit, so every such
// object is defined here, in the order the program relies on: the frame timer takes
// its first reading, then the cylinder quadric is created (GLU needs no context for
// that). Everything whose value is constant (the settings, the eye, the fall scale, the
// constant vectors, frameDelta) is constant-initialised beside its owner and so is in
// place before any of this runs.

#include "solids/solid.h"
#include "support/frame_timer.h"

#include <GL/glu.h>

FrameTimer frameTimer;
GLUquadric* cylinderQuadric = gluNewQuadric();

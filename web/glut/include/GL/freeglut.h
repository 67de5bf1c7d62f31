#pragma once
// The GLUT API as the program includes it: freeglut's standard declarations, which
// Emscripten ships. web/glut/glut.cpp implements the window, callback and main-loop
// functions among them; the shapes come from web/shapes.
#include <GL/freeglut_std.h>

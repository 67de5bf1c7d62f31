#pragma once
// One real GLUT window set up as the program sets up its own, for drawing frames outside
// GLUT's main loop: a benchmark or a profiling driver calls drawFrame itself.

void openBenchWindow();

// Sets the body count and a fixed step of 1/60 s, then draws frames until the field
// has turned over: the bodies that started together have been replaced, so the field
// is in its steady state, every frame replacing the few that fell out.
void warmUpField(int solidCount, int frames);

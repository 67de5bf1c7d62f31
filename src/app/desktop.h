#pragma once
// The seam between the program's one window and the desktop it runs on: what a window
// system expects of a well-behaved program beyond what GLUT does for it. One file per
// platform behind it (desktop_x11.cpp, desktop_windows.cpp, desktop_none.cpp where there
// is no such desktop). It makes no OpenGL or GLUT call, so the program's drawing and
// its calls to GL are the same on every platform.

// Called once, right after the window has been created and its context made current.
void joinDesktop();

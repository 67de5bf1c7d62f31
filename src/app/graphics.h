#pragma once
// The window and the one-time OpenGL set-up.

// Hands the command line to GLUT (which may consume its own options) and creates the
// program's one window at its compiled-in size, place and title.
void createWindow(int& argc, char** argv);

// Needs the window's context to be current.
void initGraphics();

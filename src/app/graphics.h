#pragma once
// The one-time OpenGL set-up; needs the window's context to be current.

void initGraphics();

#pragma once
// GLUT for the browser: the program's one window is the page's canvas (#canvas), with a
// WebGL 1 context made current before the program sets up its graphics; the callbacks
// are called from the page's events and its animation frames. The GLUT API itself is
// the standard one (include/GL/freeglut.h): this header adds what the page calls.
//
// Keys count by the character they type, as a desktop GLUT delivers them: the key
// event's typed character, never its key code, so Shift and the keyboard layout count
// as on the desktop ('@' is not '2'); Ctrl with a letter is that letter's control
// character; keys that type no character reach no callback.

extern "C" {
// The page's frame around the canvas has a new size: the canvas takes it, then the
// reshape and display callbacks run, as a desktop GLUT does for a resized window.
void kelvaneGlutResize(int width, int height);
}

#pragma once
// The GLUT callbacks besides the display callback: thin adapters that turn a window
// event or a key into a change of settings and a call.

#include "app/settings.h"

// What a key asks of the program once its change of settings is made.
enum class KeyEffect {
    None,
    DrawFrame,
    ReloadProjection,
    Quit,
};

// The keyboard table applied to the settings alone, with no OpenGL.
KeyEffect applyKey(Settings& target, unsigned char key);

void onReshape(int width, int height);
void onIdle();
void onKeyboard(unsigned char key, int x, int y);
void onPointer(int button, int state, int x, int y);
void onPointer(int x, int y);

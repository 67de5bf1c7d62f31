#include "app/callbacks.h"

#include "field/field.h"
#include "render/camera.h"
#include "render/frame.h"
#include "support/frame_timer.h"

#include <GL/gl.h>

#include <array>
#include <cstdlib>

namespace {

struct KeyCommand {
    unsigned char key;
    void (*change)(Settings&);
    KeyEffect effect;
};

void keepSettings(Settings& /*unchanged*/) {}

// Complete: every other key, 'A' and 'Q' included, does nothing. There is deliberately
// no bound on the zoom in either direction.
constexpr std::array<KeyCommand, 7> keyCommands{{
    {' ', keepSettings, KeyEffect::DrawFrame},
    {'2', [](Settings& s) { s.perspective = false; }, KeyEffect::ReloadProjection},
    {'3', [](Settings& s) { s.perspective = true; }, KeyEffect::ReloadProjection},
    {'Z', [](Settings& s) { s.zoom = (1.0 / s.zoomStep) * s.zoom; }, KeyEffect::ReloadProjection},
    {'a', [](Settings& s) { s.animating = !s.animating; }, KeyEffect::None},
    {'q', keepSettings, KeyEffect::Quit},
    {'z', [](Settings& s) { s.zoom = s.zoomStep * s.zoom; }, KeyEffect::ReloadProjection},
}};

} // namespace

KeyEffect applyKey(Settings& target, unsigned char key)
{
    for (const KeyCommand& command : keyCommands) {
        if (command.key == key) {
            command.change(target);
            return command.effect;
        }
    }
    return KeyEffect::None;
}

void onReshape(int width, int height)
{
    // A zero height gives an infinite (or NaN) aspect without trapping; the next
    // reshape with a real height repairs it.
    settings.aspect = static_cast<double>(width) / static_cast<double>(height);
    applyProjection(settings.zoom);
    glViewport(0, 0, width, height);
}

void onIdle()
{
    if (!settings.animating) {
        return;
    }
    frameDelta = static_cast<float>(frameTimer.tick());
    drawFrame();
}

void onKeyboard(unsigned char key, int /*x*/, int /*y*/)
{
    switch (applyKey(settings, key)) {
    case KeyEffect::DrawFrame:
        drawFrame();
        break;
    case KeyEffect::ReloadProjection:
        applyProjection(settings.zoom);
        break;
    case KeyEffect::Quit:
        // Through exit, so the exit handlers run; the parent sees status 255.
        std::exit(-1);
    case KeyEffect::None:
        break;
    }
}

void onPointer(int /*button*/, int /*state*/, int /*x*/, int /*y*/) {}

void onPointer(int /*x*/, int /*y*/) {}

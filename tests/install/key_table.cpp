// Prints the program's own key table, as the keyboard callback applies it: one line per
// key that does anything, "KEY<TAB>ACTION", KEY as a user names it ("space" or the
// character) and ACTION one of frame, orthographic, perspective, zoom-in, zoom-out,
// pause, quit, or "unknown" for an effect no document could be checked against. The key
// list test holds every document a user reads to these lines.
#include "app/callbacks.h"

#include <cstdio>
#include <string>

namespace {

// What a key does, seen from two starting points (the defaults, and the other view,
// paused), so that a key which sets a field to the value it already had is seen too.
std::string actionOf(unsigned char key)
{
    Settings fromDefault = defaultSettings;
    Settings fromOther = defaultSettings;
    fromOther.perspective = false;
    fromOther.animating = false;
    const KeyEffect effect = applyKey(fromDefault, key);
    if (applyKey(fromOther, key) != effect) {
        return "unknown";
    }
    std::string action;
    int changes = 0;
    if (effect == KeyEffect::Quit) {
        action = "quit";
        ++changes;
    }
    if (effect == KeyEffect::DrawFrame) {
        action = "frame";
        ++changes;
    }
    if (fromDefault.zoom != defaultSettings.zoom) {
        action = fromDefault.zoom < defaultSettings.zoom ? "zoom-in" : "zoom-out";
        ++changes;
    }
    if (!fromDefault.perspective || fromOther.perspective) {
        const bool toOrthographic = !fromDefault.perspective && !fromOther.perspective;
        const bool toPerspective = fromDefault.perspective && fromOther.perspective;
        action = toOrthographic ? "orthographic" : toPerspective ? "perspective" : "unknown";
        ++changes;
    }
    if (fromDefault.animating != defaultSettings.animating) {
        action = fromOther.animating ? "pause" : "unknown";
        ++changes;
    }
    if (changes > 1) {
        return "unknown";
    }
    if (changes == 0 && effect != KeyEffect::None) {
        return "unknown";
    }
    return action;
}

} // namespace

int main()
{
    for (int code = 0; code < 256; ++code) {
        const auto key = static_cast<unsigned char>(code);
        const std::string action = actionOf(key);
        if (action.empty()) {
            continue;
        }
        if (key == ' ') {
            std::printf("space\t%s\n", action.c_str());
        } else if (key > ' ' && key < 127) {
            std::printf("%c\t%s\n", key, action.c_str());
        } else {
            std::printf("\\x%02x\t%s\n", code, action.c_str());
        }
    }
    return 0;
}

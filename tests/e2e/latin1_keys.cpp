// Puts every Latin-1 character (0x20..0xff, 0x80..0x9f included, which X hands over as
// the byte itself) that no key types plainly or with Shift onto keycodes of the X server
// that hold nothing a test presses (empty ones, and those of vendor keys such as the
// multimedia keys, none bound to a modifier), two to a key, the second on the shift
// level. A test then presses each as an ordinary key, with Shift at most: a character
// only on a key's third level (brokenbar, beside 'less' and 'greater') would need a
// level-three modifier held as well, so it gets a key of its own too.
// Without this a tool maps a scratch keycode around each single press, and a program
// that reads the map after the press has been mapped back loses the character or takes
// it for another one.
//
// Usage: latin1_keys (on $DISPLAY). Exits 1 when the spare keycodes do not suffice.

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "latin1_keys: cannot open the display\n");
        return 1;
    }
    int minCode = 0;
    int maxCode = 0;
    XDisplayKeycodes(display, &minCode, &maxCode);
    const int codes = maxCode - minCode + 1;
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(minCode), codes, &perCode);

    std::set<int> modifierCodes;
    XModifierKeymap* modifiers = XGetModifierMapping(display);
    for (int i = 0; i < 8 * modifiers->max_keypermod; ++i) {
        modifierCodes.insert(modifiers->modifiermap[i]);
    }
    XFreeModifiermap(modifiers);

    // Vendor keysyms (the multimedia keys' XF86 names) have bit 28 set.
    const auto isVendor = [](KeySym sym) { return (sym & 0x10000000UL) != 0; };
    std::set<KeySym> present;
    std::vector<int> spare;
    for (int code = 0; code < codes; ++code) {
        const KeySym* syms = map + code * perCode;
        const bool reusable = std::all_of(syms, syms + perCode, [&](KeySym sym) {
            return sym == NoSymbol || isVendor(sym);
        });
        if (reusable && modifierCodes.count(minCode + code) == 0) {
            spare.push_back(minCode + code);
        } else {
            present.insert(syms, syms + std::min(perCode, 2));
        }
    }
    XFree(map);

    std::vector<KeySym> missing;
    for (KeySym sym = 0x20; sym <= 0xff; ++sym) {
        if (sym != 0x7f && present.count(sym) == 0) {
            missing.push_back(sym);
        }
    }
    // Leave one spare keycode to a tool that maps a scratch key for any other keysym it presses.
    const std::size_t usable = spare.empty() ? 0 : spare.size() - 1;
    if ((missing.size() + 1) / 2 > usable) {
        std::fprintf(stderr, "latin1_keys: %zu characters missing, %zu spare keycodes\n", missing.size(),
                     usable);
        return 1;
    }
    std::vector<KeySym> row(static_cast<std::size_t>(perCode), NoSymbol);
    for (std::size_t i = 0; i < missing.size(); i += 2) {
        row.assign(row.size(), NoSymbol);
        row[0] = missing[i];
        row[1] = i + 1 < missing.size() ? missing[i + 1] : NoSymbol;
        XChangeKeyboardMapping(display, spare[i / 2], perCode, row.data(), 1);
    }
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}

#!/usr/bin/python3
"""Every character the keyboard callback can receive, 0 to 255 in order ('q' aside, which
would end the run), while the animation runs, and a storm of mouse clicks and drags.
Nothing crashes, and afterwards the state is what the command keys among them made it:
space drew a frame, '2' then '3' left the perspective view, 'Z' then 'z' left the zoom at
0.8, and 'a' paused."""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import runs  # noqa: E402  (first: it ends the test as Broken when a library does not load)
import e2e_keys  # noqa: E402


def every_code():
    """The characters as X keys: control characters through the control key (0x00 is
    ctrl+at), the rest as their Latin-1 keysyms, each on a key of its own (latin1_keys.cpp
    says why), Delete last. The program does not set a locale, so X hands each over as
    the one byte."""
    keys = ["ctrl+at"] + [f"ctrl+{chr(c)}" for c in range(ord("a"), ord("z") + 1)]
    keys += ["ctrl+bracketleft", "ctrl+backslash", "ctrl+bracketright", "ctrl+asciicircum", "ctrl+underscore"]
    keys += [f"0x{code:02x}" for code in [*range(32, 127), *range(128, 256)] if code != ord("q")]
    return keys + ["Delete"]


def mouse_storm(w):
    """Each button clicked, then drags with the left and right buttons, over 20 places
    across the window."""
    for round_ in range(1, 21):
        w.point(round_ * 30, round_ * 20)
        for button in (1, 2, 3, 4, 5):
            w.click(button)
        w.drag(1, [(round_ * 30, round_ * 20), (600 - round_ * 25, 450 - round_ * 15)])
        w.drag(3, [(600 - round_ * 25, 450 - round_ * 15), (200, 150)])


def test(s):
    e2e_keys.latin1_keys(s)
    k = runs.Kelvane(s)
    w = k.window
    k.window.keys(*every_code())
    k.alive("during the key codes")
    mouse_storm(w)
    k.alive("during the mouse events")

    paused = w.settled()
    time.sleep(0.5)   # on purpose: nothing may change during it
    runs.expect_same(s, paused, w.grab(), "the key codes did not leave the animation paused")
    k.window.keys("a")
    w.moving("'a' did not resume the animation")
    k.outline_in_motion("perspective", 0.8, "perspective at zoom 0.8 after the key codes")
    k.quit_with_255()
    k.expect_silence()


runs.main(test)

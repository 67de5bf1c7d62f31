#!/usr/bin/python3
"""Keys outside the command table and the mouse change nothing, as on the desktop: keys
count by the character they type, so '@' (Shift+2 on a US keyboard) is not '2', 'A' not
'a', 'Q' not 'q', Ctrl+q and Ctrl+2 are control characters, and keys that type none
(arrows, function keys) reach nothing. The picture is paused first, so any frame drawn or
projection shown would show as a change."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webruns  # noqa: E402  (first: it ends the test as Broken when a library does not load)
import picture  # noqa: E402
from webruns import Fault, judge  # noqa: E402

IGNORED_KEYS = ("A", "Q", "@", "#", "x", "X", "1", "0", "4", "9", "w", "s", "Escape", "Return", "Tab",
                "BackSpace", "Delete", "Left", "Right", "Up", "Down", "Home", "End", "Prior", "Next",
                "Insert", "F1", "F2", "F10", "F12", "ctrl+a", "ctrl+q", "ctrl+z", "ctrl+2", "ctrl+3",
                "\u00e9", "\u00ff", "\u20ac")
LAST_POINT = (321, 241)


def mouse_on_canvas(w):
    """Every button clicked inside the canvas, the wheel both ways, a drag, plain motion."""
    w.point(320, 240)
    for button in (1, 2, 3):
        w.click(button)
    w.wheel(2)
    w.wheel(-2)
    w.drag([(320, 240), (400, 300), (200, 150)])
    for point in ((50, 50), (600, 450), LAST_POINT):
        w.point(*point)


def test(s):
    k = webruns.Kelvane(s)
    w = k.window
    before = k.pause_and_settle()

    k.keys(*IGNORED_KEYS)
    mouse_on_canvas(w)
    if w.pointer() != LAST_POINT:
        raise Fault(f"the pointer is at {w.pointer()} in the canvas, not where the last move put it: {LAST_POINT}")

    after = w.settled()
    judge(s, picture.differ, before, after, same=True, what="ignored input changed the picture")
    k.alive("after the ignored input")

    k.keys("space")
    k.step(after, "space no longer draws a frame")
    k.quit_with_255()


webruns.main(test)

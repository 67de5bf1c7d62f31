#!/usr/bin/python3
"""Keys outside the command table and the mouse change nothing. The picture is paused
first, so any frame drawn, any projection reloaded and shown, would show as a change."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import runs  # noqa: E402  (first: it ends the test as Broken when a library does not load)
import e2e_keys  # noqa: E402
from runs import Fault  # noqa: E402

# Case matters ('A', 'Q'); digits other than 2 and 3; letters near the commands; special
# keys, for which no handler is registered; control characters ('ctrl+q' is 0x11, not
# 'q'); Latin-1 characters.
IGNORED_KEYS = ("A", "Q", "x", "X", "1", "0", "4", "9", "w", "s", "Escape", "Return", "Tab", "BackSpace",
                "Delete", "Left", "Right", "Up", "Down", "Home", "End", "Prior", "Next", "Insert",
                "F1", "F2", "F5", "F10", "F12", "ctrl+a", "ctrl+q", "ctrl+z", "0xe9", "0xff")
LAST_POINT = (321, 241)   # in the window


def mouse_on_window(w):
    """Every button clicked inside the window (4 and 5 are the wheel), drags with the left
    and right buttons, and plain motion, ending at LAST_POINT."""
    w.point(320, 240)
    for button in (1, 2, 3, 4, 5):
        w.click(button)
    w.drag(1, [(320, 240), (400, 300), (200, 150)])
    w.drag(3, [(200, 150), (500, 350)])
    for point in ((50, 50), (600, 450), LAST_POINT):
        w.point(*point)


def test(s):
    e2e_keys.latin1_keys(s)
    k = runs.Kelvane(s)
    w = k.window
    before = k.pause_and_settle()

    k.window.keys(*IGNORED_KEYS)
    mouse_on_window(w)
    # The pointer's place afterwards shows that the moves arrived.
    place = w.pointer()
    if place != LAST_POINT:
        raise Fault(f"the pointer is at {place} in the window, not where the last move put it: {LAST_POINT}")

    after = w.settled()
    runs.expect_same(s, before, after, "ignored input changed the picture")
    k.alive("after the ignored input")

    # The keys that do count still work afterwards.
    k.window.keys("space")
    k.step(after, "space no longer draws a frame")
    k.quit_with_255()


runs.main(test)

#!/usr/bin/python3
"""The window as the window system sees it: size, place and exact title, and who it is
to a desktop (the class its desktop entry names, its process and machine, its icon at
every size the install tree has, pixel for pixel as rsvg-convert draws the SVG, also
through a server that takes no request large enough for the whole icon). There
is no window manager under Xvfb, so the place asked for is the place given. Arguments
the program does not know are ignored without a word, and the program prints nothing."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import runs  # noqa: E402  (first: it ends the test as Broken when a library does not load)
from Xlib import Xutil  # noqa: E402

import picture  # noqa: E402
from runs import Fault  # noqa: E402

PLACE, SIZE = runs.PLACE, runs.SIZE


def expect_hints(window):
    """What a window manager would be told: the place and size come from the program (or
    the user), not from a default. A field counts only with its flag set."""
    hints = window.normal_hints()
    if hints is None:
        raise Fault("the window has no size hints (WM_NORMAL_HINTS)")
    flags = hints["flags"]
    if not flags & (Xutil.USPosition | Xutil.PPosition) or (hints["x"], hints["y"]) != PLACE:
        raise Fault(f"size hints lack the place {PLACE}: {hints}")
    if not flags & (Xutil.USSize | Xutil.PSize) or (hints["width"], hints["height"]) != SIZE:
        raise Fault(f"size hints lack the size {SIZE}: {hints}")


def test(s):
    k = runs.Kelvane(s, ["--no-such-option", "stray-argument", "-x", "42"])
    w = k.window

    runs.expect_window_as_asked(w)
    expect_hints(w)
    w.until(lambda: runs.expect_identity(w, k.pid()))
    w.until(lambda: runs.expect_icon(s, w))

    # The window shows a picture, so it is the program's drawing and not an empty window.
    shown = w.drawn(seconds=10)
    runs.judge(s, picture.lit, shown, what="the window shows no picture of its own")

    k.quit_with_255()
    k.expect_silence()
    k.window.wait_gone()

    # A server whose requests cannot hold the whole icon gets it in parts, and the same.
    small = runs.env_path("KELVANE_SMALL_REQUESTS")
    k = runs.Kelvane(s, env={"LD_PRELOAD": small, "ASAN_OPTIONS": "verify_asan_link_order=0"},
                     name="kelvane-small-requests")
    k.window.until(lambda: runs.expect_icon(s, k.window))
    k.quit_with_255()


runs.main(test)

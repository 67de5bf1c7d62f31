#!/usr/bin/python3
"""The canvas's frame resized as a user drags its corner: down to one pixel, to 800 x 400
and back. Each new size reaches the program's reshape, as a resized desktop window does:
the outline lies where the camera puts it for that size, in perspective and from above."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webruns  # noqa: E402  (first: it ends the test as Broken when a library does not load)

TINY = ((640, 1), (1, 1), (1, 480))


def test(s):
    k = webruns.Kelvane(s)
    w = k.window
    for size in TINY:
        w.resize(*size)
        k.alive(f"at {size[0]} x {size[1]}")
    w.resize(800, 400)
    k.outline_in_motion("perspective", 0.8, "perspective at 800 x 400")
    k.outline_from_above("at 800 x 400")

    # Paused, a resize still draws the picture again at the new size.
    k.keys("3", "z", "z")
    w.resize(640, 480)
    w.drawn()
    k.keys("a")
    k.outline_in_motion("perspective", 0.8, "perspective back at 640 x 480")
    k.outline_from_above("back at 640 x 480")
    k.quit_with_255()
    k.expect_silence()


webruns.main(test)

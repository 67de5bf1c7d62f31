#!/usr/bin/python3
"""Resizing: down to a single row, a single pixel and a single column (the window system
allows no zero size, so a one-pixel side is as small as a user can make it), then 800 x
400, then back. The program keeps running, and each size gets a correctly proportioned
picture: the outline where the camera puts it for the window's size (the field of view
is vertical, so in perspective the box keeps its 4:3 shape; from above the view is
stretched to the window)."""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import runs  # noqa: E402  (first: it ends the test as Broken when a library does not load)

TINY = ((640, 1), (1, 1), (1, 480))


def resize_to(k, width, height):
    """Resizes the window, which waits until the server says it has that size."""
    k.window.resize(width, height)
    # On purpose: it draws at this size for a moment and must still run after.
    time.sleep(0.3)
    k.alive(f"at {width} x {height}")


def test(s):
    k = runs.Kelvane(s)
    for size in (*TINY, (640, 1)):
        resize_to(k, *size)

    resize_to(k, 800, 400)
    k.outline_in_motion("perspective", 0.8, "perspective at 800 x 400")
    k.outline_from_above("at 800 x 400")

    # Tiny sizes while paused (each one is redrawn by the window system's request), in
    # the perspective view again, then back to the start.
    k.window.keys("3", "z", "z")
    for size in TINY:
        resize_to(k, *size)
    resize_to(k, 640, 480)
    k.window.keys("a")
    k.outline_in_motion("perspective", 0.8, "perspective back at 640 x 480")
    k.outline_from_above("back at 640 x 480")

    k.quit_with_255()
    k.expect_silence()


runs.main(test)

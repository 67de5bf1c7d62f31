#!/usr/bin/python3
"""'a' freezes the picture and resumes it; space while paused draws exactly one frame,
which moves the bodies by the last step; 'a' twice in a row leaves it running."""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import runs  # noqa: E402  (first: it ends the test as Broken when a library does not load)


def test(s):
    k = runs.Kelvane(s)
    w = k.window
    w.moving("the animation does not run at start")

    paused = k.pause_and_settle()
    time.sleep(1)   # on purpose: nothing may change during it
    runs.expect_same(s, paused, w.grab(), "'a' did not freeze the picture")

    previous = paused
    for step in (1, 2, 3):
        w.keys("space")
        previous = k.step(previous, f"space {step} changed nothing")
    # One frame per space, and then still: the step did not restart the animation (on
    # purpose: nothing may change during it).
    time.sleep(0.5)
    runs.expect_same(s, previous, w.grab(), "the picture moved after the space key")

    w.keys("a")
    w.moving("'a' did not resume the animation")
    w.keys("a", "a")
    w.moving("'a' twice stopped the animation")

    k.quit_with_255()


runs.main(test)

#!/usr/bin/python3
"""'a' freezes the picture and resumes it; space while paused draws exactly one frame;
'a' twice in a row leaves it running (as tests/e2e/pause_step.py on the desktop)."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webruns  # noqa: E402  (first: it ends the test as Broken when a library does not load)
import picture  # noqa: E402
from webruns import judge  # noqa: E402


def test(s):
    k = webruns.Kelvane(s)
    w = k.window
    w.moving("the animation does not run at start")

    paused = k.pause_and_settle()
    time.sleep(1)   # on purpose: nothing may change during it
    judge(s, picture.differ, paused, w.grab(), same=True, what="'a' did not freeze the picture")

    previous = paused
    for step in (1, 2, 3):
        k.keys("space")
        previous = k.step(previous, f"space {step} changed nothing")
    time.sleep(0.5)   # on purpose: one frame per space, and then still
    judge(s, picture.differ, previous, w.grab(), same=True, what="the picture moved after the space key")

    k.keys("a")
    w.moving("'a' did not resume the animation")
    k.keys("a", "a")
    w.moving("'a' twice stopped the animation")
    k.quit_with_255()


webruns.main(test)

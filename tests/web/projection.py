#!/usr/bin/python3
"""The projection keys, judged by where the box's outline lands on the canvas, as on the
desktop (tests/e2e/projection.py): '2' draws nothing by itself, '2ZZ' shows the whole box
from above, 'Z' and 'z' scale by 1.25, '3' brings the perspective back, 'z' narrows it."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webruns  # noqa: E402  (first: it ends the test as Broken when a library does not load)
import picture  # noqa: E402
from webruns import judge  # noqa: E402


def test(s):
    k = webruns.Kelvane(s)
    k.outline_in_motion("perspective", 0.8, "perspective at zoom 0.8")

    start = k.pause_and_settle()
    k.keys("2")
    undrawn = k.window.settled()
    judge(s, picture.differ, start, undrawn, same=True, what="'2' drew a frame by itself")

    k.keys("Z", "Z", "space")
    ortho = k.step(undrawn, "space drew no frame from above")
    judge(s, picture.outline, ortho, view="ortho", zoom=1.25, nothing_outside=True,
          what="orthographic at zoom 1.25")
    judge(s, picture.differ, start, ortho, more_than=15000, what="'2' changed too little")

    k.keys("Z", "space")
    smaller = k.step(ortho, "'Z' and space drew no frame")
    judge(s, picture.outline, smaller, view="ortho", zoom=1.5625, what="orthographic at zoom 1.5625")
    k.keys("z", "space")
    back = k.step(smaller, "'z' and space drew no frame")
    judge(s, picture.outline, back, view="ortho", zoom=1.25, what="orthographic after 'z'")

    k.keys("3", "z", "z", "a")
    k.outline_in_motion("perspective", 0.8, "perspective again at zoom 0.8")
    k.keys("z")
    k.outline_in_motion("perspective", 0.64, "perspective at zoom 0.64")
    k.keys("Z")
    k.outline_in_motion("perspective", 0.8, "perspective after 'Z'")
    k.quit_with_255()


webruns.main(test)

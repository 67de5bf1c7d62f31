#!/usr/bin/python3
"""The projection keys, judged by where the box's outline lands on screen. The outline is
found as the thin axis-parallel lines of the picture, so the bodies hardly matter; the
places it should have are projected from the camera by picture.py (its own test checks
the projection against places worked out by hand)."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import runs  # noqa: E402  (first: it ends the test as Broken when a library does not load)
import picture  # noqa: E402


def test(s):
    k = runs.Kelvane(s)
    k.outline_in_motion("perspective", 0.8, "perspective at zoom 0.8")

    # A projection key reloads the projection but draws nothing: while paused the change
    # shows only when space draws a frame.
    start = k.pause_and_settle()
    k.window.keys("2")
    undrawn = k.window.settled()
    runs.expect_same(s, start, undrawn, "'2' drew a frame by itself")

    # '2' at zoom 1.25 ('Z' twice): the outline becomes the centred 4:3 rectangle, and
    # nothing is drawn outside the box. Seen from above, the box's top edges lie in front
    # of every body, so the outline is whole.
    k.window.keys("Z", "Z", "space")
    ortho = k.step(undrawn, "space drew no frame from above")
    runs.judge(s, picture.outline, ortho, view="ortho", zoom=1.25, nothing_outside=True,
               what="orthographic at zoom 1.25")
    runs.judge(s, picture.differ, start, ortho, more_than=15000, what="'2' changed too little")

    # 'Z' shrinks and 'z' enlarges the picture by 1.25.
    k.window.keys("Z", "space")
    smaller = k.step(ortho, "'Z' and space drew no frame")
    runs.judge(s, picture.outline, smaller, view="ortho", zoom=1.5625, what="orthographic at zoom 1.5625")
    k.window.keys("z", "space")
    back = k.step(smaller, "'z' and space drew no frame")
    runs.judge(s, picture.outline, back, view="ortho", zoom=1.25, what="orthographic after 'z'")

    # '3' brings the perspective view back; with 'z' twice the zoom is 0.8 again. Running.
    k.window.keys("3", "z", "z", "a")
    k.outline_in_motion("perspective", 0.8, "perspective again at zoom 0.8")
    k.window.keys("z")
    k.outline_in_motion("perspective", 0.64, "perspective at zoom 0.64")
    # '3' in the perspective view only reloads the same projection.
    k.window.keys("3")
    k.outline_in_motion("perspective", 0.64, "'3' pressed in the perspective view")
    k.window.keys("Z")
    k.outline_in_motion("perspective", 0.8, "perspective after 'Z'")

    k.quit_with_255()


runs.main(test)

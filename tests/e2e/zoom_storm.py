#!/usr/bin/python3
"""The zoom has no bound: hundreds of presses either way drive the field of view to
nothing or to an enormous angle (the projection matrix then holds infinities or
not-a-number), in both views and while frames are being drawn. The program keeps
running without a word, and as many presses back restore the picture: 400 steps of 0.8
and 400 of 1.25 bring the zoom back to 0.8 within rounding, far below a pixel."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import runs  # noqa: E402  (first: it ends the test as Broken when a library does not load)
import picture  # noqa: E402

PRESSES = 400
# Between presses, so that frames are drawn at the zooms on the way, the extreme ones too.
APART = 0.002


def storms(k):
    """In, back out past the start, and back in: each storm of PRESSES confirmed presses."""
    for key in ("z", "Z", "Z", "z"):
        k.window.keys(*[key] * PRESSES, delay=APART)
        k.alive(f"during {PRESSES} presses of '{key}'")


def test(s):
    k = runs.Kelvane(s)
    storms(k)
    k.outline_in_motion("perspective", 0.8, "perspective after the zoom storms")

    k.window.keys("2")
    storms(k)
    paused = k.pause_and_settle()
    k.window.keys("Z", "Z", "space")
    ortho = k.step(paused, "space drew no frame after the zoom storms")
    runs.judge(s, picture.outline, ortho, view="ortho", zoom=1.25, what="orthographic after the zoom storms")

    k.quit_with_255()
    k.expect_silence()


runs.main(test)

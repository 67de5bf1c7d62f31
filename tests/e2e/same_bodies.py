#!/usr/bin/python3
"""Every run shows the same bodies: two runs give the same first frame, pixel for pixel.

Which frame to compare needs care. Each timed step lasts as long as it really took, so a
frame captured at "the same moment" in two runs shows bodies moved by different amounts,
and even the set of bodies differs once one of them has fallen out in one run but not
yet in the other: pausing both runs at once and comparing pixels, or even colour
histograms, is a matter of luck. The one frame that does not depend on timing is the
first, which GLUT draws before the first idle step, with a step of 0: all bodies at the
places where they were created, unturned. The program is run with a preloaded clock
(frozen_clock.cpp) that stands still from its first reading, so the frame timer never
lets the first idle step end and that frame stays on screen to be grabbed. SIGUSR1 lets
the clock run again; the animation then goes on as usual and 'q' ends it, so the rest of
the run is the real program."""
import os
import signal
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import runs  # noqa: E402  (first: it ends the test as Broken when a library does not load)
import picture  # noqa: E402
from runs import Broken  # noqa: E402


def first_frame_of_a_run(s, clock, run):
    # A preloaded library that is not instrumented must not stop a sanitized program.
    k = runs.Kelvane(s, env={"LD_PRELOAD": clock, "ASAN_OPTIONS": "verify_asan_link_order=0"},
                     name=f"kelvane{run}")
    w = k.window
    w.drawn(seconds=20)
    first = w.settled()
    runs.judge(s, picture.shapes, first, at_least=10, min_area=40, what=f"the first frame of run {run}")

    try:
        os.kill(k.pid(), signal.SIGUSR1)
    except OSError as error:
        raise Broken(f"could not release the clock of run {run}: {error}") from error
    w.changed(first, "the animation did not start once the clock ran")
    k.quit_with_255()
    w.wait_gone()
    return first


def test(s):
    clock = runs.env_path("KELVANE_FROZEN_CLOCK")
    first = first_frame_of_a_run(s, clock, 1)
    second = first_frame_of_a_run(s, clock, 2)
    runs.expect_same(s, first, second, "two runs drew different first frames")


runs.main(test)

#!/usr/bin/python3
"""Extreme but legal input: zoom pressed hundreds of times each way in both projections
(a field of view far past 180 degrees and one toward 0, frames drawn there running and
paused), the window shrunk to one pixel and back, the projection switched hundreds of
times a second, space held down and hammered while paused. Nothing may crash or trap
(in the sanitized tree every frame is checked), and once the input is back to normal
the picture is the default one again.

"The default picture" is judged on the box, not on the whole screen: every frame drawn
on the way (single frames, the redisplay after each resize) moves the bodies on by the
last step even while paused, so they are elsewhere afterwards. The box edges are
compared with where the default camera puts them (the box score, with a band of a few
pixels), which also absorbs the few ulps by which zoom may differ after as many presses
back as forth ((1/0.8) x 0.8 need not be exactly 1). That the comparison sees a single
zoom step is checked too.
"""
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, "..", "lib")]
import runs  # noqa: E402
import soaklib  # noqa: E402

# Fixed waits on purpose, at each use: frames are drawn at this zoom (or size) for a
# moment, and there may be nothing on screen to wait for; the check is that it survives.
DRAWN_THERE = 0.3
# One zoom step away from the default view scores below this.
ONE_STEP_BELOW = 15
# The storms' pace: a few keys as a fast typist types them (xdotool's default), a storm
# as fast as a driver would send them one by one; frames are drawn between the keys.
TYPED_APART, STORM_APART = 0.012, 0.001


def typed(k, *names):
    k.window.keys(*names, delay=TYPED_APART)


def press(k, key, count):
    k.window.keys(*[key] * count, delay=STORM_APART)


def said_default(k, what):
    score = soaklib.expect_default(k, f"not the default picture {what}")
    print(f"ok: default picture {what} (box score {score})")


def zoom_far_and_back(k):
    """400 presses out, 800 in, 400 out again, with single frames drawn paused at both
    extremes, in each projection."""
    for projection in ("3", "2"):
        typed(k, projection)
        press(k, "z", 400)
        time.sleep(DRAWN_THERE)
        typed(k, "a", *["space"] * 5, "a")
        press(k, "Z", 400)
        press(k, "Z", 400)
        time.sleep(DRAWN_THERE)
        typed(k, "a", *["space"] * 5, "a")
        press(k, "z", 400)
        soaklib.expect_alive(k, f"after zooming 400 times each way with '{projection}'")
    typed(k, "3")
    said_default(k, "after 400 presses each way, both directions, both projections")


def one_step_told_apart(k):
    typed(k, "z")
    score, frame = soaklib.score_until(k, lambda s: s < ONE_STEP_BELOW, "one zoom step away")
    if score >= ONE_STEP_BELOW:
        raise k.session.failed(f"one zoom step away still looks like the default picture (box score {score})",
                               last=frame)
    print(f"ok: one zoom step away is told apart (box score {score})")
    typed(k, "Z")
    said_default(k, "after one step back")


def shrink_to_one_pixel(k):
    for width, height in ((1, 1), (1, 480), (640, 1), (1, 1)):
        k.window.resize(width, height)
        time.sleep(DRAWN_THERE)
    typed(k, "a", *["space"] * 3, "a")
    time.sleep(DRAWN_THERE)
    k.window.resize(640, 480)
    soaklib.expect_alive(k, "after the window was shrunk to one pixel")
    said_default(k, "after shrinking to one pixel and back")


def projection_storm(k):
    began = time.monotonic()
    k.window.keys(*["2", "3"] * 300, delay=STORM_APART)
    took = time.monotonic() - began
    soaklib.expect_alive(k, "after the projection storm")
    print(f"ok: 600 projection switches in {took * 1000:.0f} ms")
    said_default(k, "after the projection storm")


def space_while_paused(k):
    before = k.pause_and_settle()
    k.window.point(320, 240)
    presses = k.window.hold_key("space", 3)
    press(k, "space", 300)
    after = k.window.grab()
    runs.expect_changed(k.session, before, after, "space while paused drew no frame")
    print(f"ok: space held for 3 s ({presses} presses with the server's repeats) and pressed 300 times")
    typed(k, "a")
    soaklib.expect_alive(k, "after space held while paused")
    said_default(k, "after space held while paused")


def test(s):
    k = soaklib.kelvane(s)
    said_default(k, "at start")
    zoom_far_and_back(k)
    one_step_told_apart(k)
    shrink_to_one_pixel(k)
    projection_storm(k)
    space_while_paused(k)
    k.quit_with_255(30)
    print("storm extremes: passed")


runs.main(test)

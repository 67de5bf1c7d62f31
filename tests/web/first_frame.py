#!/usr/bin/python3
"""The page's first frame shows the desktop program's first frame: every body in the same
place and colour. Both are the frame GLUT draws before the first idle step, with a step of
0: the native program (KELVANE_NATIVE_BIN, this machine's optimised build) with its clock
held still (KELVANE_NATIVE_FROZEN_CLOCK) on a private Xvfb, grabbed by the window driver;
the page with its animation frames held back. Mesa's and SwiftShader's rasterisers differ
in edge pixels, so shapes are matched within a measured tolerance, not pixel for pixel
(the GL calls themselves are compared exactly by gl_trace.py)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webruns  # noqa: E402  (first: it ends the test as Broken when a library does not load)
import picture  # noqa: E402
import runs  # noqa: E402
import xdriver  # noqa: E402
from webruns import judge  # noqa: E402

MIN_AREA = 40
# The rasterisers' difference, measured on the first frame (Mesa's llvmpipe against
# SwiftShader, 23 bodies of 80 to 14891 pixels): a body's box edges within 1 pixel, its
# mean colour's hue (each channel's share of the sum) within 0.008, its brightness within
# 1.6 % for filled bodies and up to 16 % for the wire ones (smooth lines, whose coverage
# each rasteriser blends its own way), its area within 6 %; 2.3 % of the pixels differ.
# The tolerances, with a margin:
EDGE = 2          # pixels, for each side of a body's bounding box
HUE = 0.02        # for each channel's share of a body's mean colour
BRIGHTNESS = 1.25 # the ratio of the brighter body's channel sum to the darker's
AREA = 0.1        # share of a body's area (and 4 pixels)
PIXELS = 0.04     # share of the canvas's pixels that may differ at all


def native_first_frame():
    with xdriver.Session("first_frame-native") as n:
        n.xvfb()
        program = n.start([runs.env_path("KELVANE_NATIVE_BIN")], name="native", launcher=False,
                          env={"LD_PRELOAD": runs.env_path("KELVANE_NATIVE_FROZEN_CLOCK")})
        window = program.window()
        window.drawn()
        frame = window.settled()
        runs.judge(n, picture.shapes, frame, at_least=10, min_area=MIN_AREA, what="the native first frame")
    return frame


def same_colour(a, b):
    sum_a, sum_b = max(sum(a), 1), max(sum(b), 1)
    return (all(abs(x / sum_a - y / sum_b) <= HUE for x, y in zip(a, b))
            and max(sum_a, sum_b) <= BRIGHTNESS * min(sum_a, sum_b))


def matched(body, candidates):
    """The other frame's body that is `body`: the same box within EDGE, the same colour
    (HUE, BRIGHTNESS), the same area within AREA; None when there is none."""
    area, colour, box = body
    for other in candidates:
        if (all(abs(a - b) <= EDGE for a, b in zip(box, other[2])) and same_colour(colour, other[1])
                and abs(other[0] - area) <= AREA * area + 4):
            return other
    return None


def compare(s, native, web):
    """Every body of one frame has its match in the other, and few pixels differ."""
    problems = []
    for name, ours, theirs in (("native", native, web), ("web", web, native)):
        bodies, others = picture.lit_shapes(ours, MIN_AREA), picture.lit_shapes(theirs, MIN_AREA)
        for body in bodies:
            if matched(body, others) is None:
                problems.append(f"the {name} body {body} has no match")
    differing = judge(s, picture.count_differing, native, web, names=("the native frame", "the web frame"),
                      what="the page's first frame is not the desktop's")
    if differing > PIXELS * native.shape[0] * native.shape[1]:
        problems.append(f"{differing} pixels differ")
    if problems:
        raise s.failed("the page's first frame is not the desktop's: " + "; ".join(problems[:6]),
                       native=native, web=web)
    return differing


def test(s):
    native = native_first_frame()
    k = webruns.Kelvane(s, hold_frames=True)
    w = k.window
    w.drawn()
    first = w.settled()
    judge(s, picture.shapes, first, at_least=10, min_area=MIN_AREA, what="the page's first frame")
    differing = compare(s, native, first)
    print(f"{len(picture.lit_shapes(native, MIN_AREA))} bodies matched; {differing} pixels differ")

    # Released, the animation runs on from it.
    w.script("window.kelvaneReleaseFrames();")
    w.changed(first, "the animation did not start once its frames were released")
    k.quit_with_255()


webruns.main(test)

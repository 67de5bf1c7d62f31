#!/usr/bin/python3
"""The page as a visitor meets it: titled as the window, a 640 x 480 canvas whose first
frame is drawn and lit, with bodies of several colours inside the box and the animation
running; 'q' ends it at once with status 255, which the page says, and nothing is drawn
after, whatever the keys; a reload starts the program again, with the same first steps."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webruns  # noqa: E402  (first: it ends the test as Broken when a library does not load)
import picture  # noqa: E402
from webruns import Fault, judge  # noqa: E402


def expect_running_page(s, k, what):
    w = k.window
    if w.title() != webruns.TITLE:
        raise Fault(f"{what}: the page's title is {w.title()!r}, want {webruns.TITLE!r}")
    if w.size() != webruns.SIZE:
        raise Fault(f"{what}: the canvas is {w.size()}, want {webruns.SIZE}")
    first = w.drawn()
    judge(s, picture.lit, first, what=f"{what}: the first frame")
    moving = w.moving(f"{what}: the animation does not run")
    judge(s, picture.bodies, moving, what=f"{what}: the bodies in the box")
    k.outline_in_motion("perspective", 0.8, f"{what}: the box in perspective at zoom 0.8")


def test(s):
    k = webruns.Kelvane(s)
    expect_running_page(s, k, "at start")
    k.quit_with_255()
    # Nothing more is drawn: the animation stopped with the program, and with its exit
    # handlers run no key reaches it (not even those that draw).
    ended = k.window.settled()
    k.keys("space", "2", "a", "space")
    judge(s, picture.differ, ended, k.window.settled(), same=True, what="the canvas changed after 'q'")
    k.expect_silence()

    k.window.load()
    expect_running_page(s, k, "after a reload")
    k.quit_with_255()


webruns.main(test)

#!/usr/bin/python3
"""After a few seconds of animation the box holds bodies of several colours, and only the
box: seen from above (orthographic, zoom 1.25, the box as the centred 512 x 384
rectangle) nothing lies outside it."""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import runs  # noqa: E402  (first: it ends the test as Broken when a library does not load)
import picture  # noqa: E402


def test(s):
    k = runs.Kelvane(s)
    # Lets the field fill and move for a while: no key's effect is judged here.
    time.sleep(3)
    paused = k.pause_and_settle()
    k.window.keys("2", "Z", "Z", "space")
    field = k.step(paused, "space drew no frame from above")

    runs.judge(s, picture.outline, field, view="ortho", zoom=1.25, nothing_outside=True,
               what="the box from above")
    # The separate shapes inside the outline (the outline itself is one shape that spans
    # the whole rectangle), with their mean colours: at least 10 bodies, and colours that
    # differ by more than 40 (of 255) in some component count as different. A field of
    # 35 bodies with random colours shows many; one colour for all would not.
    found = runs.judge(s, picture.bodies, field, view="ortho", zoom=1.25, shapes=10, colours=4, apart=40,
                       what="the bodies from above")

    k.quit_with_255()
    print(f"bodies: {found}")


runs.main(test)

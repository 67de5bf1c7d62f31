#!/usr/bin/python3
"""kelvane.exe under Wine: its window, what it prints, the keys, pause and quit."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import winlib  # noqa: E402  (first: it finds the driver, which ends the test as Broken when it cannot load)
import picture  # noqa: E402
import runs  # noqa: E402
from runs import Fault  # noqa: E402
from runs import expect_same  # noqa: E402
from winlib import changed_and_settled, moved, still_for  # noqa: E402

# freeglut on Windows puts the outer corner of the frame at the requested (100, 150); with
# Wine's default metrics (a 4 px border and a 19 px caption) the client area starts at
# (104, 173). No window manager runs here, so the X window is the client area itself.
CLIENT_GEOMETRY = (104, 173, 640, 480)
# '2' at zoom 1.25 ('Z' twice) shows the box straight from below as a centred 512 x 384
# rectangle, columns 64..576 and rows 48..432 (lines 2 px wide). "Outside" is outside
# that rectangle throughout.
RECTANGLE = {"view": "ortho", "zoom": 1.25}


def expected_stderr(exe):
    """freeglut takes the X display's name from DISPLAY for a Windows display device, fails
    to open it and says so; Wine itself is silenced. Wine shows the Unix root as drive Z:,
    and the C runtime's text mode ends lines with CR LF."""
    return (f"freeglut ({winlib.windows_path(exe)}): fgPlatformInitialize: CreateDC failed, Screen size "
            "info may be incorrect\r\nThis is quite likely caused by a bad '-display' parameter\r\n").encode()


def expect_window(w):
    title = w.title()
    if title != runs.TITLE:
        raise Fault(f"title is '{title}'")
    geometry = w.geometry()
    if geometry != CLIENT_GEOMETRY:
        raise Fault(f"window geometry is {geometry} (x, y, width, height), not {CLIENT_GEOMETRY}")


def lit_outside(s, frame, more_than, what):
    runs.judge(s, picture.lit_pixels, frame, more_than=more_than, outside_box=True, what=what, **RECTANGLE)


def pause_and_ignore(s, k):
    """Running, then 'a' freezes it; other keys, the mouse and a click change nothing of
    ours. Returns the last still picture."""
    w = k.window
    running = w.drawn()
    moved(w, running, "the animation did not move")
    w.keys("a")
    paused = w.settled()
    still_for(1)   # nothing may change for a second: the comparison after it is the check
    expect_same(s, paused, w.grab(), "'a' did not freeze the picture")

    w.keys("x", "shift+a", "shift+q", "Return", "Escape", "F1", "Left", "1", "4")
    w.point(320, 240)
    w.point(10, 470)
    still_for(0.5)   # nothing may change meanwhile
    ignored = w.grab()
    expect_same(s, paused, ignored, "a key outside the seven or the mouse changed the picture")

    # freeglut on Windows repaints the window when it releases the mouse capture at the
    # button's release, and a repaint draws a frame. After that the picture stands again:
    # the click neither resumed the animation nor changed the view.
    w.click(1)
    w.drag(3, [(10, 470), (100, 100)])
    w.changed(ignored, "the click's release drew no frame")
    clicked = w.settled()
    still_for(1)   # nothing may change for a second
    expect_same(s, clicked, w.grab(), "a click resumed the animation")
    return clicked


def views(s, k, still):
    """In the perspective view the box's edges run out to the window's corners; '2' at
    zoom 1.25 shows the rectangle with nothing outside it, and the picture changes only
    when space draws a frame; 'z' to 1 puts the edges on the window's border; '3' brings
    the perspective back. Returns the last picture."""
    w = k.window
    lit_outside(s, still, 500, "perspective view: too few lit pixels outside the box's rectangle")
    w.keys("2", "shift+z", "shift+z")
    still_for(0.5)   # for a frame that should not come
    undrawn = w.grab()
    expect_same(s, still, undrawn, "'2' drew a frame by itself")
    w.keys("space")
    ortho = changed_and_settled(w, undrawn, "space drew no frame in the orthographic view")
    runs.judge(s, picture.outline, ortho, nothing_outside=True, what="orthographic view at zoom 1.25",
               **RECTANGLE)
    runs.judge(s, picture.lit_pixels, ortho, more_than=1500, what="orthographic view: too few lit pixels in all")

    w.keys("z", "space")
    ortho_1 = changed_and_settled(w, ortho, "'z' and space drew no frame")
    lit_outside(s, ortho_1, 1000, "orthographic view at zoom 1: too few lit pixels outside the rectangle")
    w.keys("3", "z", "space")
    perspective = changed_and_settled(w, ortho_1, "'3', 'z' and space drew no frame")
    lit_outside(s, perspective, 500, "'3': too few lit pixels outside the box's rectangle")
    return perspective


def test(s):
    k = winlib.Wine(s)
    expect_window(k.window)
    still = pause_and_ignore(s, k)
    perspective = views(s, k, still)

    k.window.keys("a")
    resumed = moved(k.window, perspective, "'a' did not resume the animation")
    moved(k.window, resumed, "the resumed animation stopped")
    k.end_with("q", 255, 20)

    if k.stdout():
        raise Fault(f"the program wrote to standard output: {k.stdout()!r}")
    want = expected_stderr(runs.env_path("KELVANE_EXE"))
    if k.stderr() != want:
        raise Fault(f"unexpected standard error: {k.stderr()!r}, expected {want!r}")


runs.main(test)

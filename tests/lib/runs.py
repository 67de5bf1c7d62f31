"""What the tests that meet the built program as a user does share, on top of the window
driver (tools/lib/xdriver.py) and the picture checks (picture.py): the program started
from KELVANE_BIN behind KELVANE_LAUNCHER, its window focused, 'q' and its status 255,
its silence, and the picture rules the tests judge by.

A test file:

    import runs

    def test(s):
        k = runs.Kelvane(s)
        k.window.moving("the animation does not run")
        k.quit_with_255()

    runs.main(test)
"""
import configparser
import os
import shutil
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "lib"))
sys.dont_write_bytecode = True   # no cache folder in the source tree

import xdriver  # noqa: E402  (first: it ends the test as Broken when its libraries do not load)

import numpy as np  # noqa: E402
import picture  # noqa: E402  (beside the driver, which loaded it)
from xdriver import Broken, Fault, judge  # noqa: E402,F401  (what the tests raise, and judge by)
from PIL import Image  # noqa: E402  (there once picture loaded)

TITLE = xdriver.TITLE
# Where the program puts its window, and its size: no window manager runs under Xvfb, so
# the place asked for is the place given.
PLACE, SIZE = (100, 150), (640, 480)
DIST = os.path.join(HERE, "..", "..", "dist")
ICON_SVG = os.path.join(DIST, "org.kelvane.Kelvane.svg")
DESKTOP_ENTRY = os.path.join(DIST, "org.kelvane.Kelvane.desktop")
# The icon sizes of the install tree, which the window carries too.
ICON_SIZES = [48, 64, 128, 256]
# How the sanitizer check's own lines on the program's standard error begin.
SANITIZER_SAYS = "sanitized: "


def env_path(name):
    """A program or library the test's environment names; a test without it cannot run."""
    value = os.environ.get(name, "")
    if not value:
        raise Broken(f"{name} names no file; run the test through ctest")
    return value


class Shown:
    """What a test sees of the program through its window's pictures, wherever that window
    is (here on X; the page's canvas in tests/web/webruns.py): `self.window` with keys and
    the driver's waits, and `self.session`."""

    def pause_and_settle(self):
        """'a', and the settled picture."""
        self.window.keys("a")
        return self.window.settled()

    def step(self, before, what):
        """After a key that draws one frame of a paused animation: the changed, then
        settled picture."""
        self.window.changed(before, what)
        return self.window.settled()

    def outline_from_above(self, what):
        """Paused, '2' at zoom 1.25 and space: the outline from above, for the window's size."""
        paused = self.pause_and_settle()
        self.window.keys("2", "Z", "Z", "space")
        ortho = self.step(paused, f"space drew no frame {what}")
        judge(self.session, picture.outline, ortho, view="ortho", zoom=1.25, what=f"orthographic {what}")

    def outline_in_motion(self, view, zoom, what, tries=8):
        """While the animation runs, each edge of the outline shows where the camera puts
        it over frames a moment apart: bodies pass in front of the far edges and hide parts
        of them, but they move and the box does not. The frames are taken once the program
        has drawn since the last keys."""
        frames = [self.window.moving(f"{what}: the animation does not run")]
        for _ in range(tries):
            try:
                return picture.outline_seen(frames, view=view, zoom=zoom)
            except picture.Failed:
                time.sleep(0.12)
                frames.append(self.window.grab())
        judge(self.session, picture.outline_seen, frames, what=what, view=view, zoom=zoom)


class Kelvane(Shown):
    """The program on the session's display (started there first when it has none), its
    window found and focused."""

    def __init__(self, session, args=(), env=None, binary=None, name="kelvane"):
        self.session = session
        if session.x is None:
            session.xvfb()
        self.binary = binary or env_path("KELVANE_BIN")
        self.program = session.start([self.binary, *args], name=name, env=env)
        self.window = self.program.window()
        self.window.focus()
        # A run the harness ends is ended with 'q', as a user ends it, so that its exit
        # handlers (and a sanitized build's leak check) run.
        self.program.ender = lambda: self.window.keys("q", confirm=False)

    def restart(self, args=(), env=None):
        """Stops this run (its window gone as well) and starts another."""
        self.program.stop()
        self.window.wait_gone()
        self.__init__(self.session, args, env, self.binary, self.program.name)

    def pid(self):
        """The program itself, below any launcher."""
        return self.program.find(self.binary)

    def alive(self, what):
        if not self.program.alive():
            raise Fault(f"{what}: the program ended (status {self.program.status}){self.program.last_words()}")

    def quit_with_255(self, seconds=10):
        """'q' ends the program at once with status 255 (exit(-1)), within `seconds`. When
        it does not, its standard error is written out whole (a sanitizer's report)."""
        # Unconfirmed: the window may be gone before the key's release; the status shows
        # that 'q' arrived.
        self.window.keys("q", confirm=False)
        status = self.program.wait(seconds)
        if status != 255:
            sys.stderr.write(self.program.stderr())
            raise Fault(f"'q' should end the program with status 255, got: {status}{self.program.last_words()}")

    def expect_silence(self):
        """It has no messages, on standard output or standard error. The sanitizer check
        in front of it speaks for itself on standard error, in lines of its own
        ("sanitized: ..."); another launcher's words cannot be told from the program's,
        so behind one only standard output is judged."""
        if self.program.stdout():
            raise Fault(f"the program printed: {self.program.stdout()}")
        said = self.program.stderr().splitlines(keepends=True)
        if self.program.sanitized_log:
            said = [line for line in said if not line.startswith(SANITIZER_SAYS)]
        elif self.session.launcher():
            said = []
        if said:
            raise Fault(f"the program wrote to stderr: {''.join(said)}")


def icon_drawn(session, size):
    """The program's SVG icon as rsvg-convert draws it at `size`, as a window's
    _NET_WM_ICON holds it: 0xAARRGGBB numbers, straight alpha, row by row."""
    converter = shutil.which("rsvg-convert")
    if converter is None:
        raise Broken("no rsvg-convert to draw the icon with (librsvg2-bin, tools/deps.sh build)")
    png = os.path.join(session.folder, f"icon-{size}.png")
    if not os.path.exists(png):
        subprocess.run([converter, "-w", str(size), "-h", str(size), "-o", png, ICON_SVG], check=True)
    rgba = np.asarray(Image.open(png).convert("RGBA"), dtype=np.uint32).reshape(-1, 4)
    return rgba[:, 3] << 24 | rgba[:, 0] << 16 | rgba[:, 1] << 8 | rgba[:, 2]


def expect_icon_drawn(session, image, size):
    """A window's icon image of `size` is the SVG drawn at that size, pixel for pixel."""
    differ = int((image != icon_drawn(session, size)).sum())
    if differ:
        raise Fault(f"the {size}x{size} icon differs from the SVG drawn at that size in {differ} of "
                    f"{size * size} pixels")


def startup_wm_class():
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(DESKTOP_ENTRY, encoding="utf-8")
    try:
        return entry["Desktop Entry"]["StartupWMClass"]
    except KeyError:
        raise Fault(f"{DESKTOP_ENTRY} names no StartupWMClass") from None


def expect_identity(w, pid):
    """What docks and task switchers match the window by: WM_CLASS with the desktop
    entry's StartupWMClass, and the program's own pid (`pid`) on this machine."""
    want = ("kelvane", startup_wm_class())
    if w.wm_class() != want:
        raise Fault(f"WM_CLASS {w.wm_class()}, want {want}")
    said = w.cardinals("_NET_WM_PID")
    if said != [pid]:
        raise Fault(f"_NET_WM_PID {said}, want [{pid}] (the program's pid)")
    if w.client_machine() != socket.gethostname():
        raise Fault(f"WM_CLIENT_MACHINE {w.client_machine()!r}, want {socket.gethostname()!r}")


def expect_icon(s, w):
    """The window's _NET_WM_ICON: the install tree's sizes, each the SVG drawn at it."""
    images = w.icons()
    if images is None:
        raise Fault("the window has no _NET_WM_ICON")
    if sorted(images) != ICON_SIZES:
        raise Fault(f"_NET_WM_ICON has the sizes {sorted(images)}, want {ICON_SIZES}")
    for size in ICON_SIZES:
        expect_icon_drawn(s, images[size], size)


def expect_window_as_asked(w):
    """The window has the place, size and exact title the program asks for."""
    x, y, width, height = w.geometry()
    for what, got, want in (("x", x, PLACE[0]), ("y", y, PLACE[1]),
                            ("width", width, SIZE[0]), ("height", height, SIZE[1])):
        if got != want:
            raise Fault(f"window {what}: {got}, want {want}")
    if w.title() != TITLE:
        raise Fault(f"title: {w.title()!r}, want {TITLE!r}")


def expect_same(session, a, b, what):
    """The two pictures are the same, pixel for pixel (neither noise nor one flat colour)."""
    judge(session, picture.differ, a, b, same=True, what=what)


def expect_changed(session, a, b, what, more_than=0):
    """The two pictures differ in more than `more_than` pixels (neither noise nor one flat
    colour)."""
    judge(session, picture.differ, a, b, more_than=more_than, what=what)


def main(test):
    xdriver.main(test)

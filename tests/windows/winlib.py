"""What the tests that meet kelvane.exe under Wine share, on top of the window driver and
runs.py: the program started through Wine's launcher (KELVANE_WINE, which runs it in a
copy of the prefix KELVANE_WINE_PREFIX) on the test's own Xvfb, its window as Wine makes
it, and the picture waits these tests judge by.

No window manager runs: the X window titled as the program's is the client area itself,
and every grab of it is checked to be the 640 x 480 client area and no more. Nothing
focuses the window but the driver, before each keys(); the keys go in through XTEST to
the focused window, as a keyboard's, and are confirmed from the window's own key presses.
The window's own waits (drawn, changed, settled) and runs.expect_same judge as on Linux.
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import runs  # noqa: E402  (first: it ends the test as Broken when its libraries do not load)
import picture  # noqa: E402
from runs import Fault  # noqa: E402

CLIENT_AREA = runs.SIZE   # the window the program asks for, as on Linux


def wine_command(*args, through=()):
    """The launcher's command line for kelvane.exe with `args`; `through` names Wine's
    programs that start it (("wineconsole",): on a console of its own), which take the
    program's Windows path."""
    exe = runs.env_path("KELVANE_EXE")
    if through:
        exe = windows_path(exe)
    return [runs.env_path("KELVANE_WINE"), runs.env_path("KELVANE_WINE_PREFIX"), *through, exe, *args]


def windows_path(path):
    """A Unix path as Wine's programs see it: the Unix root is drive Z:."""
    return "Z:" + path.replace("/", "\\")


class Wine:
    """kelvane.exe under Wine on the session's display (an Xvfb of its own first when it
    has none), its window found. VAR=value pairs of `env` go to the launcher and the
    program only."""

    def __init__(self, session, args=(), env=None, name="kelvane", through=()):
        self.session = session
        if session.x is None:
            session.xvfb()
        self.program = session.start(wine_command(*args, through=through), name=name, env=env, launcher=False)
        self.window = client_area(self.program.window())

    def end_with(self, key, want, seconds, what=None):
        """The key that ends the program ('q', 'alt+F4'); fails unless it ends within
        `seconds` with status `want`. Its window is gone afterwards."""
        # Unconfirmed: the window may be gone before the key's release. The status the
        # program ends with shows that the key arrived.
        self.window.keys(key, confirm=False)
        status = self.program.wait(seconds)
        if status != want:
            raise Fault(f"{what or key}: '{key}' should end the program with status {want}, got: {status}"
                        f"{self.program.last_words()}")
        self.window.wait_gone()

    def stdout(self):
        return read_bytes(self.program.out_path)

    def stderr(self):
        """Its standard error, byte for byte (line ends included)."""
        return read_bytes(self.program.err_path)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def client_area(window):
    """The window, each grab of it checked to be the 640 x 480 client area and no more
    (the driver's waits grab through window.grab, so they are checked too)."""
    grab = window.grab

    def client_area_grab():
        frame = grab()
        if (frame.shape[1], frame.shape[0]) != CLIENT_AREA:
            size = f"{frame.shape[1]}x{frame.shape[0]}"
            raise window.x.session.failed(f"a grab of {window} is {size}, not the 640x480 client area", last=frame)
        return frame

    window.grab = client_area_grab
    return window


# ---- waits on the picture --------------------------------------------------------------------

def moved(window, before, what):
    """A picture that differs from `before` in more than 100 pixels: the animation moves."""
    return window.wait_for(lambda frame: picture.differ(before, frame, more_than=100), what, seconds=20)


def changed_and_settled(window, before, what):
    """After a key that draws one frame: the changed, then settled picture."""
    window.changed(before, what)
    return window.settled()


def still_for(seconds):
    """A deliberate wait: nothing may change during it, and what the test compares after
    it is the check."""
    time.sleep(seconds)

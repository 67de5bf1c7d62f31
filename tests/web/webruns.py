"""What the tests of the program's page share, as tests/lib/runs.py is for the desktop
program: the page (KELVANE_WEB_PAGE, the web tree's page folder) served and opened in a
headless Chromium (tools/lib/webdriver.py), its canvas as the window, 'q' and the status
the page then says, and the picture rules of picture.py.

    import webruns

    def test(s):
        k = webruns.Kelvane(s)
        k.window.moving("the animation does not run")
        k.quit_with_255()

    webruns.main(test)

KELVANE_WEB_INJECT names a fault to plant in the page before it loads (FAULTS), for the
test that checks each test can fail."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "lib"))
import runs  # noqa: E402  (first: it ends the test as Broken when a library does not load)
import webdriver  # noqa: E402
import xdriver  # noqa: E402
from runs import Broken, Fault, judge  # noqa: E402,F401  (what the tests use)

TITLE = xdriver.TITLE
SIZE = (640, 480)

# Faults of the web layer, planted from outside: a script run before the page's own.
FAULTS = {
    # A GLUT that maps key codes, not typed characters: Shift is lost ('@' is '2', 'A' is 'a').
    "key_codes": """
        window.addEventListener('keydown', function (e) {
          if (!e.isTrusted || e.key.length !== 1 || e.keyCode < 48 || e.keyCode > 90) return;
          e.stopImmediatePropagation();
          window.dispatchEvent(new KeyboardEvent('keydown',
            {key: String.fromCharCode(e.keyCode).toLowerCase(), keyCode: e.keyCode}));
        }, true);""",
    # The page reports emscripten's status as it is, -1, not as a shell sees it.
    "exit_status": """
        Object.defineProperty(window, 'Module', {configurable: true, set: function (m) {
          var told = m.onExit;
          m.onExit = function (code) { told(code); document.getElementById('status').textContent =
            'kelvane ended with status ' + code + '. Reload the page to start it again.'; };
          Object.defineProperty(window, 'Module', {value: m, writable: true});
        }});""",
    # The frame's new size never reaches the program's reshape.
    "reshape_dropped": """
        window.ResizeObserver = function () { this.observe = function () {}; };""",
    # The frames after the first never reach the idle callback.
    "frames_dropped": """
        window.requestAnimationFrame = function () { return 0; };""",
    # One idle step runs before the first frame is shown: the bodies have moved from where
    # they were created.
    "first_step_taken": """
        window.kelvaneFramesLetThrough = 1;""",
}

# Holds the animation frames back until window.kelvaneReleaseFrames(): the page shows the
# first frame GLUT draws before the first idle step, with a step of 0, every body where it
# was created, as the desktop program with its clock held still does.
HOLD_FRAMES = """
    (function () {
      var held = [], real = window.requestAnimationFrame.bind(window);
      window.requestAnimationFrame = function (callback) {
        if (window.kelvaneFramesLetThrough > 0) {
          window.kelvaneFramesLetThrough--;
          return real(callback);
        }
        held.push(callback);
        return held.length;
      };
      window.kelvaneReleaseFrames = function () {
        window.requestAnimationFrame = real;
        held.splice(0).forEach(function (callback) { real(callback); });
      };
    })();"""


def page_dir():
    return runs.env_path("KELVANE_WEB_PAGE")


def injected():
    name = os.environ.get("KELVANE_WEB_INJECT", "")
    if name and name not in FAULTS:
        raise Broken(f"KELVANE_WEB_INJECT names no fault: {name!r} (one of {', '.join(FAULTS)})")
    return FAULTS.get(name, "")


class Kelvane(runs.Shown):
    """The program on its page in a new browser, running; `hold_frames`: held at its
    first frame (HOLD_FRAMES)."""

    def __init__(self, session, hold_frames=False):
        self.session = session
        before = injected() + (HOLD_FRAMES if hold_frames else "")
        self.window = webdriver.open_page(session, page_dir(), before_load=before or None)

    def keys(self, *names):
        self.window.keys(*names)

    def alive(self, what):
        status = self.window.status()
        if status != "kelvane is running.":
            raise Fault(f"{what}: the page says {status!r}{self.window.messages()}")

    def quit_with_255(self):
        """'q' ends the program at once, and the page says it ended with status 255."""
        self.keys("q")
        status = self.window.ended_with()
        if status != 255:
            raise Fault(f"'q' should end the program with status 255, the page says {status}")

    def expect_silence(self):
        if self.window.messages():
            raise Fault(f"the program wrote{self.window.messages()}")


def main(test):
    xdriver.main(test)

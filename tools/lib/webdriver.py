"""Drives the program's page in a real headless Chromium from the caller's own process, on
the window driver's rules (xdriver.py): a static server bound to 127.0.0.1 for the built
page, chromedriver and the browser it starts, each in a session of its own that the
guard ends however the test ends (SIGKILL of the test included); the canvas's pixels
read into arrays; keys and the pointer through WebDriver's input actions, which return
once the page has received them; every wait bounded.

    with xdriver.Session("web_pause") as s:
        page = webdriver.open_page(s, page_dir)
        page.keys("a")
        paused = page.settled()

A test is a function of a Session run by `xdriver.main(test)`: status 0 passed, 1 the
program failed a check (`Fault`), 3 a tool could not work (`Broken`).

The browser: KELVANE_CHROMIUM, else `chromium` on PATH; its driver: KELVANE_CHROMEDRIVER,
else `chromedriver` on PATH (tools/deps.sh web installs both). Use Debian's interpreter,
/usr/bin/python3 (python3-selenium, python3-numpy, python3-pil).
"""
import base64
import io
import os
import re
import shutil
import socket
import time
import urllib.request

import xdriver
from xdriver import Broken, Fault  # noqa: F401  (what the tests raise)

try:
    import numpy as np
    from PIL import Image
    from selenium import webdriver as selenium_webdriver
    from selenium.common.exceptions import WebDriverException
    from selenium.webdriver.chromium.remote_connection import ChromiumRemoteConnection
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.actions.action_builder import ActionBuilder
    from selenium.webdriver.common.actions.wheel_input import ScrollOrigin
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
except ImportError as missing:
    xdriver.exit_broken(f"the browser driver cannot load its libraries ({missing}); install python3-selenium, "
                        "python3-numpy and python3-pil (tools/deps.sh web) and run it with /usr/bin/python3")

# How long a wait for the picture or the canvas to change lasts before it fails; shorter
# where a failure is expected (KELVANE_WEB_WAIT_SECONDS, for the planted-fault cases).
WAIT_SECONDS = float(os.environ.get("KELVANE_WEB_WAIT_SECONDS", "20"))
# How long the browser, its driver and the server may take to start, and a page to load.
START_SECONDS = 30
# Named keys as WebDriver sends them (the rest are sent as the characters they type).
KEYS = {"space": " ", "Escape": Keys.ESCAPE, "Return": Keys.RETURN, "Tab": Keys.TAB,
        "BackSpace": Keys.BACKSPACE, "Delete": Keys.DELETE, "Left": Keys.ARROW_LEFT,
        "Right": Keys.ARROW_RIGHT, "Up": Keys.ARROW_UP, "Down": Keys.ARROW_DOWN, "Home": Keys.HOME,
        "End": Keys.END, "Prior": Keys.PAGE_UP, "Next": Keys.PAGE_DOWN, "Insert": Keys.INSERT,
        "F1": Keys.F1, "F2": Keys.F2, "F5": Keys.F5, "F10": Keys.F10, "F12": Keys.F12}
MODIFIERS = {"ctrl": Keys.CONTROL, "alt": Keys.ALT, "shift": Keys.SHIFT}
# Rejects requests that would leave the folder (the server is Python's own, which
# already refuses them; the tests never ask for more than the page's files).
_SERVER = r"""
import functools, http.server, sys
folder = sys.argv[1]
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
print(server.server_address[1], flush=True)
server.serve_forever()
"""


def tool(variable, name, package):
    """The program a setting names, else the one on PATH; Broken when there is none."""
    path = os.environ.get(variable) or shutil.which(name)
    if not path or not os.access(path, os.X_OK):
        raise Broken(f"no {name} ({variable} or PATH); install it (tools/deps.sh web: {package})")
    return path


def _read_line(program, seconds, what):
    """The first line a started program writes to its output, within `seconds`."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        text = program.stdout()
        if "\n" in text:
            return text.split("\n", 1)[0].strip()
        if not program.alive():
            raise Broken(f"{what} ended at once (status {program.status}){program.last_words()}")
        time.sleep(0.02)
    raise Broken(f"{what} said nothing within {seconds} s")


def serve(session, folder, name="server", require_page=True):
    """Serves `folder` on 127.0.0.1 from a port the system picks; returns its URL."""
    if require_page and not os.path.isfile(os.path.join(folder, "index.html")):
        raise Broken(f"no page in {folder}: build the web tree (tools/test.sh --tree web)")
    program = session.start(["/usr/bin/python3", "-S", "-u", "-c", _SERVER, folder], name=name,
                            launcher=False)
    port = _read_line(program, START_SECONDS, "the page's web server")
    if not port.isdigit():
        raise Broken(f"the page's web server said {port!r}, not its port")
    return f"http://127.0.0.1:{port}/"


def _free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def _wait_listening(port, program, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        with socket.socket() as probe:
            if probe.connect_ex(("127.0.0.1", port)) == 0:
                return
        if not program.alive():
            raise Broken(f"{what} ended at once (status {program.status}){program.last_words()}")
        time.sleep(0.05)
    raise Broken(f"{what} did not listen on port {port} within {seconds} s")


def chromium_arguments(profile):
    """Headless, WebGL 1 on SwiftShader (the one back-end that gives it without a GPU), a
    fresh profile, and nothing that talks to the network on its own."""
    args = ["--headless=new", "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--no-first-run",
            "--no-default-browser-check", "--disable-background-networking", "--disable-component-update",
            "--disable-sync", "--disable-quic", "--disable-extensions", "--window-size=1200,900",
            "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
            f"--user-data-dir={profile}"]
    # Chromium's sandbox needs user namespaces, which it refuses to use as root.
    if os.geteuid() == 0:
        args.append("--no-sandbox")
    return args


class Browser:
    """chromedriver in a session of its own, and the headless Chromium it starts (in its
    session: the guard ends them together)."""

    def __init__(self, session, name="browser"):
        self.session = session
        chromium = tool("KELVANE_CHROMIUM", "chromium", "chromium")
        driver = tool("KELVANE_CHROMEDRIVER", "chromedriver", "chromium-driver")
        port = _free_port()
        log = os.path.join(session.folder, f"{name}-chromedriver.log")
        self.program = session.start([driver, f"--port={port}", f"--log-path={log}"], name=name,
                                     launcher=False)
        _wait_listening(port, self.program, START_SECONDS, "chromedriver")
        options = selenium_webdriver.ChromeOptions()
        options.binary_location = chromium
        for argument in chromium_arguments(os.path.join(session.folder, f"{name}-profile")):
            options.add_argument(argument)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        try:
            # Chromium's own connection: it has the DevTools command too.
            connection = ChromiumRemoteConnection(f"http://127.0.0.1:{port}", vendor_prefix="goog",
                                                  browser_name="chrome")
            self.driver = selenium_webdriver.Remote(command_executor=connection, options=options)
        except WebDriverException as error:
            raise Broken(f"chromedriver could not start Chromium ({chromium}): {error.msg}") from error
        self.driver.set_page_load_timeout(START_SECONDS)
        self.driver.set_script_timeout(START_SECONDS)
        self.port = port
        self.program.ender = self.quit

    def quit(self):
        """Ends the browser, then its driver, as WebDriver asks them to."""
        try:
            self.driver.quit()
        except WebDriverException:
            pass
        try:
            urllib.request.urlopen(f"http://127.0.0.1:{self.port}/shutdown", timeout=5).close()
        except OSError:
            pass


def open_page(session, folder, before_load=None, browser=None):
    """The built page in `folder`, served and opened in a new browser (or `browser`),
    once the program runs on it. `before_load`: a script that runs before the page's own."""
    url = serve(session, folder)
    browser = browser or Browser(session)
    return Page(browser, url, before_load)


class Page(xdriver.PictureWaits):
    """The program's page in the browser: its canvas (the window), its status line."""

    WAIT_SECONDS = WAIT_SECONDS

    def __init__(self, browser, url, before_load=None, running=True):
        """`running`: waits until the program runs on the page (else only opens it)."""
        self.browser, self.session, self.url = browser, browser.session, url
        self.driver = browser.driver
        if before_load:
            self._call(self.driver.execute, "executeCdpCommand",
                       {"cmd": "Page.addScriptToEvaluateOnNewDocument", "params": {"source": before_load}})
        if running:
            self.load()
        else:
            self._call(self.driver.get, self.url)

    def _call(self, function, *args):
        try:
            return function(*args)
        except WebDriverException as error:
            raise Broken(f"the browser failed: {error.msg}") from error

    def load(self):
        """Loads (or reloads) the page and waits for the program to run on it."""
        self._call(self.driver.get, self.url)
        self.wait_status(lambda text: text != "kelvane is starting.", "the program never started on the page",
                         START_SECONDS)
        if self.status() != "kelvane is running.":
            raise Fault(f"the page says {self.status()!r} once loaded, not that kelvane runs{self.messages()}")
        self.canvas = self._call(self.driver.find_element, By.ID, "canvas")
        # Notes where the pointer's events put it, to tell that they arrived.
        self.script("document.getElementById('canvas').addEventListener('mousemove', function (e) {"
                    " window.kelvaneLastPointer = [e.offsetX, e.offsetY]; });")

    def script(self, source, *args):
        return self._call(self.driver.execute_script, source, *args)

    def status(self):
        return self.script("return document.getElementById('status').textContent;")

    def messages(self):
        """What the program wrote, as the page shows it, for a failure's message."""
        text = self.script("return document.getElementById('messages').textContent;") or ""
        return f"; it wrote: {text.strip()}" if text.strip() else ""

    def title(self):
        return self._call(lambda: self.driver.title)

    def wait_status(self, holds, what, seconds=WAIT_SECONDS):
        deadline = time.monotonic() + seconds
        while True:
            text = self.status()
            if holds(text):
                return text
            if time.monotonic() > deadline:
                raise Fault(f"{what} (the page says {text!r} after {seconds} s){self.messages()}")
            time.sleep(0.05)

    def ended_with(self, seconds=10):
        """The status the page says the program ended with; a Fault while it runs on."""
        text = self.wait_status(lambda t: "ended" in t or "stopped" in t, "the program did not end", seconds)
        found = re.fullmatch(r"kelvane ended with status (\d+)\. Reload the page to start it again\.", text)
        if not found:
            raise Fault(f"the page says {text!r}, not the status kelvane ended with{self.messages()}")
        return int(found.group(1))

    # The window ---------------------------------------------------------------------------

    def size(self):
        """The canvas's drawing size, as the program's window has it."""
        return tuple(self.script("var c = document.getElementById('canvas'); return [c.width, c.height];"))

    def resize(self, width, height, seconds=WAIT_SECONDS):
        """Gives the frame around the canvas a new size, as a user's drag of its corner does,
        and waits until the canvas has it."""
        self.script("var f = document.getElementById('frame');"
                    "f.style.width = arguments[0] + 'px'; f.style.height = arguments[1] + 'px';", width, height)
        deadline = time.monotonic() + seconds
        while self.size() != (width, height):
            if time.monotonic() > deadline:
                raise Fault(f"the canvas is {self.size()} {seconds:g} s after its frame became {width}x{height}")
            time.sleep(0.02)

    def grab(self):
        """The canvas's pixels, RGB (height, width, 3); the drawing buffer is preserved, so
        they are what the page shows."""
        url = self.script("return document.getElementById('canvas').toDataURL('image/png');")
        if not url or not url.startswith("data:image/png;base64,"):
            raise Broken(f"the canvas gave no picture ({str(url)[:40]!r})")
        with Image.open(io.BytesIO(base64.b64decode(url.split(",", 1)[1]))) as image:
            return np.asarray(image.convert("RGB"))

    # The waits on the picture are the window driver's (xdriver.PictureWaits), on the canvas.
    def _failed(self, message, frame):
        return self.session.failed(message, last=frame)

    # Input --------------------------------------------------------------------------------

    def keys(self, *names):
        """Presses and releases each key, in order: a name of KEYS, a character, or
        "ctrl+x" / "alt+x" / "shift+x". Returns once the page has received them."""
        actions = ActionChains(self.driver)
        for name in names:
            *held, key = name.split("+") if len(name) > 1 and "+" in name else ([name])
            key = KEYS.get(key, key)
            for modifier in held:
                actions.key_down(MODIFIERS[modifier])
            actions.key_down(key).key_up(key)
            for modifier in reversed(held):
                actions.key_up(MODIFIERS[modifier])
        self._call(actions.perform)

    def point(self, x, y):
        """Moves the pointer to (x, y) of the canvas, from its top left corner."""
        width, height = self.canvas.size["width"], self.canvas.size["height"]
        actions = ActionChains(self.driver).move_to_element_with_offset(self.canvas, x - width // 2,
                                                                        y - height // 2)
        self._call(actions.perform)

    def click(self, button):
        """A click of button 1 (left), 2 (middle) or 3 (right) where the pointer is."""
        actions = ActionBuilder(self.driver)
        actions.pointer_action.pointer_down(button - 1).pointer_up(button - 1)
        self._call(actions.perform)

    def drag(self, path):
        """A drag with the left button along `path` (points of the canvas)."""
        self.point(*path[0])
        actions = ActionChains(self.driver).click_and_hold()
        previous = path[0]
        for x, y in path[1:]:
            actions.move_by_offset(x - previous[0], y - previous[1])
            previous = (x, y)
        self._call(actions.release().perform)

    def wheel(self, steps):
        """The wheel turned by `steps` notches over the canvas (negative: up)."""
        actions = ActionChains(self.driver)
        for _ in range(abs(steps)):
            actions.scroll_from_origin(ScrollOrigin.from_element(self.canvas), 0, 100 if steps > 0 else -100)
        self._call(actions.perform)

    def pointer(self):
        """Where the last pointer event the canvas saw put the pointer, in the canvas."""
        return tuple(self.script("return window.kelvaneLastPointer || null;") or ())

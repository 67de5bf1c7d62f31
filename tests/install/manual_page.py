#!/usr/bin/python3
"""The manual page is clean for mandoc's checker and tells the truth about GLUT's
options: each option it lists does what it says on the real program, and -geometry,
which it says has no effect, leaves the window at its fixed size and place. The program
runs on an Xvfb of the test's own without indirect GLX (as X.Org starts by default), and,
unsanitized, on one that allows it.
Usage: manual_page.py BUILD-DIR"""
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import runs  # noqa: E402  (first: it ends the test as Broken when a library does not load)
from runs import Broken, Fault  # noqa: E402
import xdriver  # noqa: E402  (there once runs loaded it)

GLUT_OPTIONS = ("-display", "-iconic", "-sync", "-gldebug", "-direct", "-indirect")
PLACE = "640x480+100+150"
GL_ERROR = "GL error: invalid enumerant"
INDIRECT_ADDRESS_SPACE = 1 << 30   # bytes a run with -indirect may map; it needs 220 MB


# ---- the page ---------------------------------------------------------------------------------

def mandoc(*args):
    try:
        return subprocess.run(["mandoc", *args], capture_output=True, timeout=60)
    except subprocess.TimeoutExpired:
        raise Broken(f"mandoc {' '.join(args)} did not finish within 60 s") from None


def check_page(page):
    if shutil.which("mandoc") is None:
        raise Broken("mandoc is not installed (tools/deps.sh test)")
    if not os.path.isfile(page):
        raise Fault(f"the build has no manual page at {page}")
    lint = mandoc("-Tlint", page)
    said = (lint.stdout + lint.stderr).decode(errors="replace")
    if said:
        raise Fault(f"mandoc -Tlint reports: {said}")
    if lint.returncode:
        raise Fault(f"mandoc -Tlint failed with status {lint.returncode}")
    shown = mandoc("-Tascii", "-Owidth=80", page)
    if shown.returncode:
        raise Fault(f"mandoc cannot render the page (status {shown.returncode}): "
                    f"{shown.stderr.decode(errors='replace')}")
    # mandoc marks bold and italic by overstriking (a character, a backspace, a character).
    text = re.sub(r".\x08", "", shown.stdout.decode(errors="replace"))
    for option in GLUT_OPTIONS:
        if not re.search(rf"^ +{re.escape(option)}( |$)", text, re.M):
            raise Fault(f"the page does not list the GLUT option {option}")
    if not re.search(r"so -geometry\s+has no effect", text):
        raise Fault("the page does not say that -geometry has no effect")
    exit_statuses(text)


# status | what the page must give as a reason for it (tests/soak/window_faults.py holds
# the program to the lost connection's 1, or SIGPIPE's 141, and to 0 for a close)
EXIT_STATUSES = (
    ("255", r"The q key was pressed"),
    ("0", r"The window was closed through the window system"),
    ("1", r"GLUT could not start"),
    ("1", r"the connection to the X server was lost"),
    ("1", r"another client destroyed the window"),
)


def exit_statuses(text):
    section = re.search(r"^EXIT STATUS\n(.*?)(?=^\S)", text, re.M | re.S)
    if not section:
        raise Fault("the page has no EXIT STATUS section")
    entries = {}
    for status, said in re.findall(r"^ {7}(\d+)\s+(.*?)(?=^ {7}\d|\Z)", section.group(1), re.M | re.S):
        entries[status] = " ".join(said.split())
    for status, reason in EXIT_STATUSES:
        if not re.search(reason, entries.get(status, "")):
            raise Fault(f"the page's EXIT STATUS does not give '{reason}' for status {status}: "
                        f"{entries.get(status, 'no entry')}")


# ---- the program with GLUT options ---------------------------------------------------------------

class Run:
    """The program started with GLUT options (DISPLAY unset when they name the display),
    and its window once visible, or None when it ended first."""
    count = 0

    def __init__(self, s, options, env=None, address_space=None):
        Run.count += 1
        self.said = f"'{' '.join(options)}'"
        limit = ["prlimit", f"--as={address_space}", "--"] if address_space else []
        command = [*s.launcher(), *limit, runs.env_path("KELVANE_BIN"), *options]
        if "-display" in options:
            command = ["env", "-u", "DISPLAY", *command]
        self.program = s.start(command, name=f"run{Run.count}", env=env, launcher=False)
        try:
            self.window = self.program.window(seconds=30)
        except Fault:
            if self.program.alive():
                raise Fault(f"{self.said}: no window appeared and the program did not end") from None
            self.window = None

    def facts(self):
        """The window's "WxH+X+Y State"."""
        x, y, width, height = self.window.geometry()
        return f"{width}x{height}+{x}+{y} {self.window.initial_state() or ''}"

    def wait_drawn(self, what):
        """A drawn frame: GLUT has then run the display callback, and with -gldebug its
        error check after it."""
        self.window.drawn(20, f"{what}: the window showed no frame")

    def quit(self):
        # Unconfirmed: the window may be gone before the key's release; the status 255
        # the caller checks next is what shows the key arrived.
        try:
            self.window.keys("q", confirm=False)
        except (Fault, Broken, xdriver.xerror.XError):
            # A program that has ended took its window with it before the key could be
            # typed (the server then answers that the window is gone); the status the
            # caller checks next says how it ended.
            if not self.program.ended_within(5):
                raise

    def finish(self):
        """The status once it has ended (within 10 s), and its window gone (within 5 s)."""
        try:
            status = self.program.wait(10)
        except Fault:
            raise Fault(f"{self.said}: the program did not end within 10 s") from None
        if self.window is not None:
            try:
                self.window.wait_gone(5)
            except Fault:
                raise Fault(f"{self.said}: the window outlived the program by 5 s") from None
        return status

    def wait_said(self, text, seconds=10):
        """Until the program has written `text` to stderr (or `seconds` pass)."""
        deadline = time.monotonic() + seconds
        while text not in self.program.stderr() and time.monotonic() < deadline:
            time.sleep(0.05)


# GLUT options | window size and place, initial state (None: no window, ends with status 1)
def cases(display):
    return (
        ((), f"{PLACE} Normal"),
        (("-geometry", "320x240+10+10"), f"{PLACE} Normal"),
        (("-iconic",), f"{PLACE} Iconic"),
        (("-display", display), f"{PLACE} Normal"),
        (("-sync",), f"{PLACE} Normal"),
        (("-gldebug",), f"{PLACE} Normal"),
        (("-direct",), f"{PLACE} Normal"),
        (("-indirect",), None),
    )


def options_act_as_listed(s):
    for options, want in cases(s.x.name):
        run = Run(s, options)
        if want is None:
            if run.window is not None:
                raise Fault(f"{run.said}: a window appeared on a server without indirect GLX")
            status = run.finish()
            if status != 1:
                raise Fault(f"{run.said}: status {status}, expected 1")
            continue
        if run.window is None:
            raise Fault(f"{run.said}: the program ended at start{run.program.last_words()}")
        got = run.facts()
        # Frames drawn, so that -gldebug has had frames to check.
        run.wait_drawn(run.said)
        run.quit()
        status = run.finish()
        if got != want:
            raise Fault(f"{run.said}: window '{got}', expected '{want}'")
        if status != 255:
            raise Fault(f"{run.said}: status {status} after 'q': {run.program.stderr()}")
        if run.program.stdout():
            raise Fault(f"{run.said}: the program printed: {run.program.stdout()}")
        if not s.launcher() and run.program.stderr():
            raise Fault(f"{run.said}: the program wrote to stderr: {run.program.stderr()}")


def gl_error_library():
    library = os.environ.get("KELVANE_GL_ERROR", "")
    if not os.path.isfile(library):
        raise Broken("KELVANE_GL_ERROR names no library")
    return library


def gldebug_reports_errors(s):
    """-gldebug is what reports OpenGL errors: with one error injected, only a program
    given it says so. (The injecting library is not instrumented; a sanitized program
    must not stop for that.)"""
    env = {"LD_PRELOAD": gl_error_library(), "ASAN_OPTIONS": "verify_asan_link_order=0"}
    for options in ((), ("-gldebug",)):
        run = Run(s, options, env)
        what = f"{run.said} with an OpenGL error"
        if run.window is None:
            raise Fault(f"{what}: the program ended at start{run.program.last_words()}")
        run.wait_drawn(what)
        # GLUT checks for errors just after the frame, so the report may trail the picture.
        if options:
            run.wait_said(GL_ERROR)
        run.quit()
        status = run.finish()
        if status != 255:
            raise Fault(f"{what}: status {status} after 'q'")
        reported = run.program.stderr().count(GL_ERROR)
        if reported != (1 if options else 0):
            raise Fault(f"{run.said} with one OpenGL error: reported {reported} times: {run.program.stderr()}")


# ---- indirect GLX ----------------------------------------------------------------------------------

def kernel_log():
    """The kernel's log lines, none where it cannot be read; it says where a process
    crashed ("kelvane[pid]: segfault at ... in lib[...]")."""
    try:
        read = subprocess.run(["dmesg"], capture_output=True, timeout=30)
    except (OSError, subprocess.TimeoutExpired):
        return []
    return read.stdout.decode(errors="replace").splitlines() if read.returncode == 0 else []


def kernel_mark():
    """The kernel's last line so far, to read what comes after it."""
    lines = kernel_log()
    return lines[-1] if lines else None


def kernel_log_since(mark):
    """The kernel's lines after `mark` (all it holds when `mark` has left its buffer, which
    keeps a fixed size: counting lines would miss every new one once it is full)."""
    lines = kernel_log()
    for at in range(len(lines) - 1, -1, -1):
        if lines[at] == mark:
            return lines[at + 1:]
    return lines


def driver_crash(mark, pid):
    """The kernel's last line after `mark` about a segfault of process `pid`, and whether
    it places that crash in one of the GL libraries."""
    crashes = [line for line in kernel_log_since(mark) if re.search(rf"\[{pid}\]: segfault at ", line)]
    crash = crashes[-1] if crashes else ""
    in_driver = re.search(r"\]: segfault at .* in (libGLX_mesa|libGL|libglapi|libGLdispatch|"
                          r"libgallium|[a-z0-9_]+_dri)[.]so", crash)
    return crash, bool(in_driver)


def rate_limit():
    """The kernel's limit on its lines about segfaults, for the whole machine: (seconds,
    lines), at most `lines` in a span of `seconds`; lines past it are dropped."""
    values = []
    for name, default in (("printk_ratelimit", 5), ("printk_ratelimit_burst", 10)):
        try:
            with open(f"/proc/sys/kernel/{name}") as file:
                values.append(int(file.read()))
        except (OSError, ValueError):
            values.append(default)
    return values[0], values[1]


def wait_out_rate_limit(turn=1):
    """Until a span of the kernel's limit has passed since now: a line it drops comes from
    a span that began before, so the next span (begun by the next segfault) has room. Each
    `turn` after the first waits a quarter of a span longer, so that the waits do not keep
    step with another process's crashes that come at a period of their own."""
    seconds = rate_limit()[0]
    # What is awaited is a span of time itself, the limit's interval, plus a margin for the
    # kernel's tick.
    time.sleep(seconds * (1 + (turn - 1) / 4) + 0.5)


def indirect_glx(s, env=None, unplaced_runs=3):
    """On a server that allows indirect GLX, -indirect gets its window and 'q' ends it with
    255, and -direct refuses an OpenGL library that only gives indirect contexts. Not in a
    sanitized build: Mesa's indirect GLX client reads past the end of a string while the
    window is created, and AddressSanitizer stops the program there, in Mesa. `env` is
    added to the environment of the -indirect runs."""
    s.xvfb(screen="1024x768x24", options=("+iglx",))
    # This server's indirect GLX answers Mesa's client with an empty GL version, and the
    # client reads the minor version past its end: a stray heap byte, different in every
    # process. When it reads as 3 or more, the client asks the server how many texture
    # units and vertex attributes it has and sizes its vertex arrays by the answers,
    # which from this server mean nothing. Told 0 units, it keeps no texture-coordinate
    # array and writes through a null pointer at the first teapot drawn; told a huge
    # count, its arrays cannot be allocated and it reads through one, or they can, and
    # it fills gigabytes (until the kernel kills it for want of memory) or walks millions
    # of arrays each frame and never reads 'q'. So each run may map 1 GiB, 4 times what
    # it needs: the huge counts fail to allocate and end as the crashes do, without
    # taking the machine's memory. The crashes come while the first frames are drawn, so
    # the test sees one either before the window appears or in place of the status of
    # 'q', whose key is never read. Such a crash, and only a segfault of the program
    # that the kernel's log places in the GL libraries, is retried, twice at most, and
    # said; any other status or crash fails. A segfault the kernel's log has no line
    # for cannot be placed: the kernel drops lines past its rate limit, which every
    # process of the machine shares. Such a run is neither forgiven nor counted: the run
    # is made again once the limit's span has passed (`unplaced_runs` times at most, and
    # said); one that still cannot be placed ends the test as Broken.
    attempt = unplaced = 0
    while True:
        mark = kernel_mark()
        run = Run(s, ("-indirect",), env, address_space=INDIRECT_ADDRESS_SPACE)
        if run.window is not None:
            run.quit()
        status = run.finish()
        if run.window is not None and status == 255:
            break
        crash, in_driver = driver_crash(mark, run.program.pid)
        when = "before its window appeared" if run.window is None else "with its window up"
        if status == 139 and not crash:
            if not kernel_log():
                raise Broken(f"-indirect ended by SIGSEGV {when}, and the kernel's log cannot be read (dmesg) "
                             "to place the crash")
            unplaced += 1
            seconds, lines = rate_limit()
            if unplaced > unplaced_runs:
                raise Broken(f"-indirect ended by SIGSEGV {when} in {unplaced} runs, {seconds} s apart, and "
                             "the kernel's log had a line for none: the crash cannot be placed (the kernel "
                             f"drops lines past {lines} in {seconds} s; a signal sent has none)")
            print(f"manual page: -indirect ended by SIGSEGV {when}, and the kernel's log has no line for it "
                  f"(it prints at most {lines} in {seconds} s); run again in {seconds} s")
            wait_out_rate_limit(unplaced)
            continue
        attempt += 1
        if status == 139 and attempt < 3 and in_driver:
            print(f"manual page: -indirect crashed in the GL driver {when} ({crash}); retried")
            continue
        if run.window is None:
            raise Fault(f"-indirect on a server with indirect GLX: no window{run.program.last_words()}"
                        f"{f' ({crash})' if crash else ''}")
        raise Fault(f"-indirect on a server with indirect GLX: status {status} after 'q'"
                    f"{f' ({crash})' if crash else ''}")
    run = Run(s, ("-direct",), {"LIBGL_ALWAYS_INDIRECT": "1"})
    if run.window is not None:
        raise Fault("-direct with only indirect contexts: a window appeared")
    status = run.finish()
    if status != 1:
        raise Fault(f"-direct with only indirect contexts: status {status}, expected 1")
    if "Unable to force direct context rendering" not in run.program.stderr():
        raise Fault(f"-direct with only indirect contexts: GLUT did not say why: {run.program.stderr()}")


def test(s):
    if len(sys.argv) != 2:
        raise Broken("usage: manual_page.py BUILD-DIR")
    gl_error_library()
    check_page(os.path.join(sys.argv[1], "kelvane.6.gz"))
    s.xvfb()
    options_act_as_listed(s)
    gldebug_reports_errors(s)
    if not s.launcher():
        indirect_glx(s)
    print("manual page: mandoc -Tlint silent; the GLUT options it lists act as it says, -geometry does not")


if __name__ == "__main__":
    runs.main(test)

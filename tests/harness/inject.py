#!/usr/bin/python3
"""Runs a test file of the window driver with one fault put into the driver, the picture
checks, the program or the tools they start, in the test's own process: the real test
meets the fault where it would meet a real one, and its status and message say what it
made of it.

Usage: inject.py FAULT[:N] TEST.py [ARG...]

N counts the calls the fault waits for (the Nth grab, key press call, window search; 1
by default), or is the status of an early exit.

KELVANE_INJECT_NOTES names a file where what the test starts is written down as it goes
(`folder PATH`, `guard PID START`, `session SID START`, `display NUMBER PID MADE` for an
X server and what tells its socket apart, and `holding` once the hold fault holds; START
is a process's start time), so
that a caller can check that all of it is gone once the test has ended, however.
"""
import os
import runpy
import shutil
import signal
import sys
import tempfile
import threading
import time
import types

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.join(HERE, "..", "..")
# The modules the test imports, under the names it imports them by: patched here, met there.
sys.path[:0] = [os.path.join(REPO, "tools", "lib"), os.path.join(REPO, "tests", "lib")]
sys.dont_write_bytecode = True   # no cache folder in the source tree

# The tools the shell scripts drove the window with, which no test may need any more.
OLD_TOOLS = ("xdotool", "import", "xwininfo", "xprop", "xev", "compare", "convert")
# The picture checks a test calls (through runs.judge or directly).
CHECKS = ("outline", "outline_seen", "box", "box_score", "bodies", "shapes", "lit", "lit_pixels",
          "differ", "count_differing", "window_frames")
FLAT = (200, 40, 40)
# What the hold fault says on standard output once it holds.
HOLDING = "inject: holding"


def note(line):
    path = os.environ.get("KELVANE_INJECT_NOTES")
    if path:
        with open(path, "a") as f:
            f.write(line + "\n")


def take_notes():
    import xdriver
    session_init, guard_init, watch = xdriver.Session.__init__, xdriver._Guard.__init__, xdriver._Guard.watch
    watch_server = xdriver._Guard.watch_server

    def noted_session(self, *args, **kwargs):
        session_init(self, *args, **kwargs)
        note(f"folder {self.folder}")

    def noted_guard(self, *args, **kwargs):
        guard_init(self, *args, **kwargs)
        note(f"guard {self.pid} {self.started}")

    def noted_watch(self, sid, started, on=True):
        watch(self, sid, started, on)
        if on:
            note(f"session {sid} {started}")

    def noted_server(self, number, pid, started, made):
        watch_server(self, number, pid, started, made)
        note(f"display {number} {pid} {made or '-'}")

    xdriver.Session.__init__, xdriver._Guard.__init__, xdriver._Guard.watch = noted_session, noted_guard, noted_watch
    xdriver._Guard.watch_server = noted_server


def at_call(owner, method, n, fault, after=False):
    """Replaces owner.method by one that runs `fault(self, original, *args)` instead at
    its Nth call (and, with after, at each one after it)."""
    original, calls = getattr(owner, method), [0]

    def wrapper(self, *args, **kwargs):
        calls[0] += 1
        if calls[0] == n or (after and calls[0] > n):
            return fault(self, original, *args, **kwargs)
        return original(self, *args, **kwargs)
    setattr(owner, method, wrapper)


def at_grab(n, fault, after=False):
    import xdriver
    at_call(xdriver.Window, "grab", n, fault, after)


# ---- the X server and the program ----------------------------------------------------------

def killed_after(process_of):
    def fault(n):
        def grab_then_kill(window, grab):
            frame = grab(window)
            process = process_of(window)
            os.kill(process, signal.SIGKILL)
            wait_gone(process)
            return frame
        at_grab(n, grab_then_kill)
    return fault


def wait_gone(pid, seconds=10):
    """Until the process is no more than a zombie (its parent collects it)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            with open(f"/proc/{pid}/stat") as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    return
        except FileNotFoundError:
            return
        time.sleep(0.01)
    raise RuntimeError(f"inject: process {pid} outlived SIGKILL by {seconds} s")


def the_program(window):
    """The program itself, below any launcher."""
    return window.program.find(os.environ["KELVANE_BIN"])


def killed_before(method):
    """The program (below any launcher) killed outright right before the Nth call of the
    window's `method`: the driver meets a program that has just died."""
    def fault(n):
        import xdriver

        def kill_then_call(window, call, *args, **kwargs):
            process = the_program(window)
            os.kill(process, signal.SIGKILL)
            wait_gone(process)
            return call(window, *args, **kwargs)
        at_call(xdriver.Window, method, n, kill_then_call)
    return fault


def outlives_its_window(window):
    """The program stopped (SIGSTOP), so that it cannot end when its window goes."""
    os.kill(the_program(window), signal.SIGSTOP)


def stays(n):
    import xdriver

    def stop_then_destroy(window, destroy):
        outlives_its_window(window)
        return destroy(window)
    at_call(xdriver.Window, "destroy", n, stop_then_destroy)


def fails_window_gone(n):
    def fail_after_destroying(window, grab):
        outlives_its_window(window)
        window.destroy()
        raise window.x.session.failed("injected: a check of the test's own failed")
    at_grab(n, fail_after_destroying)


def x_stops_at_start(n):
    """Xvfb stopped once it has said its display number, before the driver connects."""
    import xdriver

    def stop_then_connect(x, connect, name, server=None):
        os.kill(server.pid, signal.SIGSTOP)
        return connect(x, name, server)
    at_call(xdriver.Xserver, "__init__", n, stop_then_connect)


# The system calls python-xlib awaits the server's answer in (x86-64: poll, select,
# pselect6, ppoll).
AWAITING = {"7", "23", "270", "271"}


def signalled_mid_request(n):
    """At the Nth grab Xvfb stops, and SIGTERM comes while the grab awaits its answer;
    Xvfb goes on once the signal has been taken."""
    def stop_then_grab(window, grab):
        server = window.x.server.pid
        os.kill(server, signal.SIGSTOP)
        main = threading.get_native_id()
        threading.Thread(target=signal_when_awaiting, args=(main, server), daemon=True).start()
        return grab(window)
    at_grab(n, stop_then_grab)


def signal_when_awaiting(main, server, seconds=20):
    syscall = f"/proc/self/task/{main}/syscall"
    deadline = time.monotonic() + seconds

    def awaiting():
        with open(syscall) as f:
            return f.read().split()[0] in AWAITING
    while not awaiting():
        if time.monotonic() > deadline:
            raise RuntimeError(f"inject: the grab did not await the server within {seconds} s")
        time.sleep(0.01)
    signal.pthread_kill(threading.main_thread().ident, signal.SIGTERM)
    while awaiting() and time.monotonic() < deadline:
        time.sleep(0.01)
    os.kill(server, signal.SIGCONT)


def x_hangs(n):
    import xdriver

    def stop_server(x, search, *args, **kwargs):
        os.kill(x.server.pid, signal.SIGSTOP)
        return search(x, *args, **kwargs)
    at_call(xdriver.Xserver, "program_windows", n, stop_server)


# ---- grabs ---------------------------------------------------------------------------------

def other_reply(make_data, only_the_tests=False):
    """From the Nth grab on, the server's reply carries other pixels (or another number of
    them), met by the driver's own reading of the reply. With only_the_tests, just the
    Nth grab of those the test takes itself (not inside the driver's waits)."""
    def fault(n):
        import xdriver

        def lying_reply(window, grab):
            get_image = window.xwindow.get_image

            def reply(*args, **kwargs):
                real = get_image(*args, **kwargs)
                return types.SimpleNamespace(depth=real.depth, visual=real.visual,
                                             data=make_data(real.data, *window.size()))
            window.xwindow.get_image = reply
            try:
                return grab(window)
            finally:
                del window.xwindow.get_image
        if not only_the_tests:
            at_grab(n, lying_reply, after=True)
            return
        grab, calls = xdriver.Window.grab, [0]

        def tests_grab(window):
            if sys._getframe(1).f_code.co_filename != xdriver.__file__:
                calls[0] += 1
                if calls[0] == n:
                    return lying_reply(window, grab)
            return grab(window)
        xdriver.Window.grab = tests_grab
    return fault


def black_pixels(data, width, height):
    return bytes(len(data))


def flat_pixels(data, width, height):
    return bytes((FLAT[2], FLAT[1], FLAT[0], 0)) * (width * height)


def noise_pixels(data, width, height):
    import numpy as np
    return np.random.default_rng().integers(0, 256, len(data), dtype=np.uint8).tobytes()


def a_row_short(data, width, height):
    return data[:-4 * width]


def own_grab_smaller(n):
    """The Nth grab the test takes itself is a row short, as the picture of a window
    resized between two grabs is."""
    import xdriver
    grab, calls = xdriver.Window.grab, [0]

    def tests_grab(window):
        frame = grab(window)
        if sys._getframe(1).f_code.co_filename != xdriver.__file__:
            calls[0] += 1
            if calls[0] == n:
                return frame[:-1].copy()
        return frame
    xdriver.Window.grab = tests_grab


# ---- keys ----------------------------------------------------------------------------------

def during_press(n, change):
    """In the driver's Nth key press call, each key event (not a modifier's) is sent as
    `change(xserver, keycode)` says: another keycode, or None for nothing at all."""
    import xdriver
    real_xtest = xdriver.xtest

    def pressing(x, press, *args, **kwargs):
        def fake_input(display, kind, detail=0, **more):
            if kind in (xdriver.X.KeyPress, xdriver.X.KeyRelease) and \
                    display.keycode_to_keysym(detail, 0) not in xdriver.MODIFIER_KEYSYMS:
                detail = change(x, detail)
                if detail is None:
                    return None
            return real_xtest.fake_input(display, kind, detail, **more)
        xdriver.xtest = types.SimpleNamespace(fake_input=fake_input)
        try:
            return press(x, *args, **kwargs)
        finally:
            xdriver.xtest = real_xtest
    at_call(xdriver.Xserver, "press", n, pressing)


def shift_held(n):
    """Shift is held down (through XTEST, as a user's finger would) while the driver's Nth
    key press call types its keys, and let go after it."""
    import xdriver

    def pressing(x, press, *args, **kwargs):
        shift = x.keycode(xdriver.XK.XK_Shift_L)[0]
        xdriver.xtest.fake_input(x.display, xdriver.X.KeyPress, shift)
        try:
            return press(x, *args, **kwargs)
        finally:
            xdriver.xtest.fake_input(x.display, xdriver.X.KeyRelease, shift)
            x.sync()
    at_call(xdriver.Xserver, "press", n, pressing)


def key_dropped(n):
    during_press(n, lambda x, code: None)


def key_swapped(n):
    def other(x, code):
        from Xlib import XK
        s = x.keycode(XK.XK_s)[0]
        return x.keycode(XK.XK_d)[0] if code == s else s
    during_press(n, other)


# ---- the program ---------------------------------------------------------------------------

# What tests/harness/program_faults.cpp can make of the program (KELVANE_PROGRAM_FAULT).
PROGRAM_FAULTS = {
    "quits-with-0": "'q' ends the program with status 0, not 255",
    "speaks": "the program writes a line to standard error as it starts",
    "misplaced": "the program asks for its window 20 pixels right of its place",
    "retitled": "the program's window has another title",
    "deaf": "the program reads no key",
}


def program_env(fault, env=None):
    """`env` (a start's environment) with the library of program faults preloaded into the
    program and `fault` chosen. The sanitized program takes the library beside its
    runtime (which then is not the first library loaded)."""
    library = os.environ.get("KELVANE_PROGRAM_FAULTS")
    if not library:
        raise RuntimeError("inject: KELVANE_PROGRAM_FAULTS names no library of program faults")
    env = dict(env or {})
    env["LD_PRELOAD"] = " ".join(filter(None, (library, env.get("LD_PRELOAD"))))
    env["ASAN_OPTIONS"] = ":".join(filter(None, (env.get("ASAN_OPTIONS"), "verify_asan_link_order=0")))
    env["KELVANE_PROGRAM_FAULT"] = fault
    return env


def program_fault(fault):
    """Every start of the program (KELVANE_BIN) gets the fault, whatever the test asks."""
    def plant(n):
        import xdriver
        start = xdriver.Session.start

        def faulty_start(session, argv, name="kelvane", env=None, **kwargs):
            if os.environ.get("KELVANE_BIN") in argv:
                env = program_env(fault, env)
            return start(session, argv, name, env, **kwargs)
        xdriver.Session.start = faulty_start
    return plant


# ---- the picture checks, the libraries, the test's own end ---------------------------------

def check_raises(n):
    import picture

    def broken(name):
        def check(*args, **kwargs):
            raise ZeroDivisionError(f"injected: picture.{name} broke")
        return check
    for name in CHECKS:
        setattr(picture, name, broken(name))


def missing(module):
    def fault(n):
        sys.modules[module] = None   # its import raises ImportError
    return fault


def exits(n):
    def exit_now(window, grab):
        sys.exit(n)
    at_grab(1, exit_now)


def skips(n):
    import unittest

    def skip(window, grab):
        raise unittest.SkipTest("injected: nothing to test here")
    at_grab(1, skip)


def hold(n):
    def waiting(window, grab):
        note("holding")
        print(HOLDING, flush=True)   # for a ctest that times the test out from here
        time.sleep(600)
    at_grab(n, waiting)


def folder_gone(n):
    def remove_folder(window, grab):
        shutil.rmtree(window.x.session.folder)
        return grab(window)
    at_grab(n, remove_folder)


# ---- tools on PATH -------------------------------------------------------------------------

def on_path(tools):
    """Fake tools first on PATH, each a shell script; returns their folder, removed when
    the test ends."""
    folder = tempfile.mkdtemp(prefix="kelvane-inject.")
    for name, body in tools.items():
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write(f"#!/bin/sh\n{body}\n")
        os.chmod(path, 0o755)
    os.environ["PATH"] = folder + os.pathsep + os.environ.get("PATH", "")
    return folder


FAULTS = {
    "none": (lambda n: None, "nothing (the control)"),
    "x-dies": (killed_after(lambda window: window.x.server.pid),
               "the session's Xvfb is killed (SIGKILL) right after the Nth grab"),
    "x-hangs": (x_hangs, "the session's Xvfb stops (SIGSTOP) at the Nth window search, and never answers again"),
    "program-dies": (killed_after(the_program), "the program (KELVANE_BIN, below any launcher) is killed "
                     "(SIGKILL) right after the Nth grab"),
    "program-dies-at-keys": (killed_before("keys"), "the program is killed (SIGKILL) right before the Nth "
                             "Window.keys call"),
    "program-dies-at-focus": (killed_before("focus"), "the same before the Nth Window.focus call"),
    "program-dies-at-resize": (killed_before("resize"), "the same before the Nth Window.resize call"),
    "program-stays": (stays, "the program is stopped (SIGSTOP) right before the Nth Window.destroy, so that "
                      "it outlives its window"),
    "fails-window-gone": (fails_window_gone, "at the Nth grab the program is stopped, its window destroyed, and "
                          "the test fails a check of its own"),
    "x-stops-at-start": (x_stops_at_start, "the session's Nth Xvfb stops (SIGSTOP) once it has said its display "
                         "number, before the driver connects"),
    "signalled-mid-request": (signalled_mid_request, "at the Nth grab Xvfb stops, SIGTERM comes while the grab "
                              "awaits the answer, then Xvfb goes on"),
    "grab-black": (other_reply(black_pixels), "from the Nth grab on, the window's pixels come back all black"),
    "grab-flat": (other_reply(flat_pixels), f"from the Nth grab on, they come back one lit colour, rgb{FLAT}"),
    "grab-noise": (other_reply(noise_pixels), "from the Nth grab on, they come back random"),
    "grab-size": (other_reply(a_row_short), "from the Nth grab on, the reply lacks the last row"),
    "own-grab-flat": (other_reply(flat_pixels, only_the_tests=True),
                      "the Nth grab the test takes itself (outside the driver's waits) comes back one lit colour"),
    "own-grab-noise": (other_reply(noise_pixels, only_the_tests=True),
                       "the Nth grab the test takes itself comes back random"),
    "own-grab-smaller": (own_grab_smaller, "the Nth grab the test takes itself is a row short (a window resized)"),
    "shift-held": (shift_held, "Shift is held down while the driver's Nth key press call types its keys"),
    **{fault: (program_fault(fault), f"{said} (tests/harness/program_faults.cpp, preloaded)")
       for fault, said in PROGRAM_FAULTS.items()},
    "key-dropped": (key_dropped, "the keys of the driver's Nth key press call are never sent (dropped before XTEST)"),
    "key-swapped": (key_swapped, "the keys of the Nth key press call are sent as 's' ('d' for an 's')"),
    "check-raises": (check_raises, "every picture check raises an error of its own (a bug in it)"),
    "no-numpy": (missing("numpy"), "numpy does not load"),
    "no-pil": (missing("PIL"), "PIL does not load"),
    "exits": (exits, "at its first grab the test calls sys.exit(N), as a helper that ends the process would"),
    "skips": (skips, "at its first grab the test skips itself (unittest.SkipTest)"),
    "hold": (hold, f"at the Nth grab the test notes 'holding', says '{HOLDING}' and waits 10 minutes with "
                  "everything running"),
    "folder-gone": (folder_gone, "at the Nth grab the session's scratch folder is removed under it"),
    "old-tools-broken": (lambda n: on_path({name: f'echo "{name}: simulated failure" >&2; exit 1'
                                            for name in OLD_TOOLS}),
                         f"every tool the shell scripts drove the window with fails: {', '.join(OLD_TOOLS)}"),
    "xvfb-fails": (lambda n: on_path({"Xvfb": 'echo "(EE) Fatal server error: (EE) simulated: no screens found" >&2; '
                                              'exit 1'}), "Xvfb ends at once with a fatal error"),
    "xvfb-hangs": (lambda n: on_path({"Xvfb": "exec sleep 600"}), "Xvfb never says it is ready"),
}
__doc__ += "\nThe faults:\n" + "".join(f"  {name:17}{text}\n" for name, (_, text) in FAULTS.items())
# Faults on the libraries the driver loads: the driver must not be loaded here first.
BEFORE_THE_DRIVER = ("no-numpy", "no-pil")


def main(argv):
    name, _, count = (argv[0] if argv else "").partition(":")
    if len(argv) < 2 or name not in FAULTS or not (count or "1").isdigit():
        print(__doc__, file=sys.stderr)
        return 2
    if name not in BEFORE_THE_DRIVER:
        take_notes()
    fakes = FAULTS[name][0](int(count or 1))
    sys.argv = argv[1:]
    sys.path.insert(0, os.path.dirname(os.path.abspath(argv[1])))   # as python3 TEST.py has it
    try:
        runpy.run_path(argv[1], run_name="__main__")
    finally:
        if fakes:
            shutil.rmtree(fakes)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

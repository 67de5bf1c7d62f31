#!/usr/bin/python3
"""Window-system faults: the X server going away, the window being closed the way a window
manager asks (WM_DELETE_WINDOW) and the window being destroyed outright by another
client. Each must end the program promptly, running or paused, through GLUT's own path:
GLUT exits with 0 when asked to close, and Xlib's default handlers (which GLUT keeps)
exit with 1 when the connection breaks or a request fails on a window that is gone. The
program is never left spinning and nothing is left behind.

A window destroyed while the animation is paused goes unnoticed: freeglut ignores
DestroyNotify and no frame is drawn until a key that can no longer arrive. That case is
run to its end with the server going away, which ends it like the others. Every case
has an X server of its own, which it kills or stops at its end.
"""
import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, "..", "lib")]
import runs  # noqa: E402
import soaklib  # noqa: E402
from runs import Broken, Fault  # noqa: E402

LIMIT = 10   # seconds the program may take to end; it takes well under one
# When the server goes away, the program may be writing to the broken connection at that
# moment: the kernel then ends it with SIGPIPE (141) before Xlib sees the error and exits
# with 1. Either is the window system ending it at once; which one is a race between the
# two, not a choice of ours.
GONE = (1, 141)
# fault, paused first, statuses accepted
CASES = (
    ("server-killed", False, GONE),
    ("server-killed", True, GONE),
    ("server-terminated", False, GONE),
    ("server-terminated", True, GONE),
    ("close-requested", False, (0,)),
    ("close-requested", True, (0,)),
    ("window-destroyed", False, (1,)),
    ("window-destroyed-then-server-killed", True, GONE),
)


def request_close(s, window):
    """WM_DELETE_WINDOW under WM_PROTOCOLS, as a window manager sends it (close_window)."""
    tool = runs.env_path("KELVANE_CLOSE_WINDOW")
    try:
        done = subprocess.run([tool, str(window.id)], env=dict(os.environ, DISPLAY=s.x.name),
                              capture_output=True, text=True, timeout=30)
    except (OSError, subprocess.TimeoutExpired) as error:
        raise Broken(f"could not send the close request with {tool}: {error}") from error
    if done.returncode != 0:
        raise Broken(f"could not send the close request: {tool} ended with {done.returncode}: "
                     f"{done.stderr.strip()}")


def bring_about(s, k, fault):
    """The fault; returns when it was done (for the time the program took to end). The
    driver's connection goes with a killed server: kill_server closes it first, on purpose."""
    if fault == "server-killed":
        began = time.monotonic()
        s.kill_server(sig=signal.SIGKILL)
    elif fault == "server-terminated":
        began = time.monotonic()
        s.kill_server(sig=signal.SIGTERM)
    elif fault == "close-requested":
        began = time.monotonic()
        request_close(s, k.window)
    elif fault == "window-destroyed":
        began = time.monotonic()
        k.window.destroy()
    else:
        k.window.destroy()
        time.sleep(1)   # a fixed wait on purpose: the program must not end during it
        if not k.program.alive():
            raise Fault(f"{fault}: ended before the server went away (status {k.program.status})")
        began = time.monotonic()
        s.kill_server(sig=signal.SIGKILL)
    return began


def status_within(k, seconds):
    """The status once the program ends; None when it was still running after `seconds`
    (it is stopped then)."""
    try:
        return k.program.wait(seconds)
    except Fault:   # judged by the caller, as a status that is not accepted
        return None


def run_case(s, fault, paused, accepted):
    """One case on a server of its own; returns what failed, or None."""
    name = f"{fault} (paused: {'yes' if paused else 'no'})"
    s.xvfb()
    k = soaklib.kelvane(s)
    pid = k.pid()
    started = runs.xdriver.processes.started(pid)
    # Running: its frames are on screen; paused: 'a' reached it and the picture stands.
    if paused:
        k.pause_and_settle()
    else:
        k.window.moving(f"{name}: the program does not animate")
    began = bring_about(s, k, fault)
    status = status_within(k, LIMIT)
    took = (time.monotonic() - began) * 1000
    if s.x is not None:
        s.kill_server(sig=signal.SIGTERM)
    if status not in accepted:
        said = "still running" if status is None else f"status {status}"
        sys.stderr.write(k.program.stderr())
        return f"{name}: {said} after {took:.0f} ms, expected {' or '.join(map(str, accepted))}"
    if runs.xdriver.processes.alive(pid, started):   # ended, if only a zombie the driver has yet to reap
        return f"{name}: process {pid} is still there"
    words = next((line for line in k.program.stderr().splitlines() if line.strip()), "no message")
    print(f"ok: {name}: status {status} after {took:.0f} ms ({words})")
    return None


def test(s):
    failures = []
    for case in CASES:
        failed = run_case(s, *case)
        if failed:
            print(f"FAIL: {failed}", file=sys.stderr)
            failures.append(failed)
    if failures:
        raise Fault(f"{len(failures)} case(s) failed: {'; '.join(failures)}")
    print("window faults: passed")


runs.main(test)

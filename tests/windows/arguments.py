#!/usr/bin/python3
"""kelvane.exe has no options of its own either: --help, --version and an option nobody
knows go to freeglut. Without a display Wine cannot make the window, and each ends as
freeglut ends it: its one line on standard error, status 1, nothing on standard output.
With one, each opens the animation's window, says on standard error what a start
without arguments says (freeglut's remark on Wine's screen), and 'q' ends it with 255."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import winlib  # noqa: E402  (first: it finds the driver, which ends the test as Broken when it cannot load)
import runs  # noqa: E402
from runs import Fault  # noqa: E402

OPTIONS = ("--help", "--version", "--frobnicate")


def freeglut_refusal(exe_name):
    """freeglut's one line when it cannot make the window, CR LF removed."""
    return re.compile(rf"freeglut \([^\n]*\\{re.escape(exe_name)}\): Failed to create a window "
                      rf"\({re.escape(runs.TITLE)}\)!")


def run_with_window(s, option=None):
    """The window, its first frame, 'q'; returns its standard error."""
    what = option or "no option"
    k = winlib.Wine(s, [option] if option else [], name=f"window{option or ''}")
    k.window.drawn()
    k.end_with("q", 255, 20, what)
    if k.stdout():
        raise Fault(f"{what}: the program printed: {k.stdout()!r}")
    return k.stderr()


def run_without_display(s, option):
    program = s.start(winlib.wine_command(option), name=f"no-display{option}", env={"DISPLAY": None},
                      launcher=False)
    status = program.wait(60)
    err = winlib.read_bytes(program.err_path)
    if status != 1:
        raise Fault(f"{option} without a display: status {status}, not freeglut's 1: {err!r}")
    out = winlib.read_bytes(program.out_path)
    if out:
        raise Fault(f"{option} without a display printed: {out!r}")
    line = err.decode(errors="replace").replace("\r", "").rstrip("\n")
    if not freeglut_refusal(os.path.basename(runs.env_path("KELVANE_EXE"))).fullmatch(line):
        raise Fault(f"{option} without a display: standard error is {line!r}, not freeglut's one line")


def test(s):
    bare = run_with_window(s)
    for option in OPTIONS:
        run_without_display(s, option)
        said = run_with_window(s, option)
        if said != bare:
            raise Fault(f"{option}: standard error {said!r}, where a start without it says {bare!r}")


runs.main(test)

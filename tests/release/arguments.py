#!/usr/bin/python3
"""The program has no options of its own: --help, --version and an option nobody knows go
to GLUT like any other argument. Without a display each ends as GLUT ends it (its one
line on standard error, status 1, nothing on standard output); with one, each opens the
animation's window as a bare start does, and 'q' ends it with 255. KELVANE_BIN: the
program."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import runs  # noqa: E402  (first: it ends the test as Broken when a library does not load)
from runs import Fault  # noqa: E402

OPTIONS = ("--help", "--version", "--frobnicate")


def without_a_display(s, binary, option):
    program = s.start(["env", "-u", "DISPLAY", binary, option], name=f"headless{option}", launcher=False)
    status = program.wait(30)
    if status != 1:
        raise Fault(f"{option} without a display: status {status}, not GLUT's 1")
    if program.stdout():
        raise Fault(f"{option} without a display printed: {program.stdout()}")
    want = f"freeglut ({binary}): failed to open display ''"
    said = program.stderr().rstrip("\n")
    if said != want:
        raise Fault(f"{option} without a display: standard error is '{said}', not GLUT's '{want}'")


def on_a_display(s, option):
    k = runs.Kelvane(s, [option], name=f"window{option}")
    k.window.drawn(10, f"{option}: the window stays black")
    k.quit_with_255()
    k.expect_silence()
    k.window.wait_gone()


def test(s):
    binary = runs.env_path("KELVANE_BIN")
    for option in OPTIONS:
        without_a_display(s, binary, option)
        on_a_display(s, option)


runs.main(test)

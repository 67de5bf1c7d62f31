#!/usr/bin/python3
"""The README's run command where users run it: with a usable display, tools/run.sh opens
the program's window there (not on a virtual display of its own), hands its arguments
to the program (a GLUT option given to it takes effect), and 'q' ends it with 255.
Without a display, its arguments reach the program too: -indirect asks GLUT for an
indirect context, which no X server here offers, so the program ends with status 1
before its window appears, and run.sh says so and fails."""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import runs  # noqa: E402
from runs import Fault  # noqa: E402

RUN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "run.sh")


def run_sh(s, *args, display, out_dir=None):
    env = {"KELVANE_BIN": runs.env_path("KELVANE_BIN"), "DISPLAY": display}
    if out_dir:
        env["KELVANE_OUT_DIR"] = out_dir
    # run.sh puts KELVANE_LAUNCHER (inherited) in front of the program itself.
    return s.start(["bash", RUN, *args], name="run.sh", env=env, launcher=False)


def expect_window_of_the_program(window, where):
    try:
        runs.expect_window_as_asked(window)
    except Fault as wrong:
        raise Fault(f"{where}: {wrong}") from None
    window.drawn()


def quit_with_255(program, window, where):
    window.keys("q", confirm=False)
    status = program.wait(10)
    if status != 255:
        raise Fault(f"{where}: 'q' ended tools/run.sh with {status}, not 255{program.last_words()}")


def on_the_display(s):
    desktop = s.xvfb()
    program = run_sh(s, display=desktop.name)
    window = program.window()
    expect_window_of_the_program(window, f"run.sh on {desktop.name}")
    window.focus()
    quit_with_255(program, window, f"run.sh on {desktop.name}")
    if program.stdout() or "virtual display" in program.stderr():
        raise Fault(f"run.sh with a display said: {program.stdout()}{program.stderr()}")


def glut_option_on_the_display(s):
    """-display names another server than DISPLAY: the window appears there and only there."""
    desktop = s.xvfb()
    other = s.xvfb()
    program = run_sh(s, "-display", other.name, display=desktop.name)
    s.x = other
    window = program.window()
    expect_window_of_the_program(window, f"run.sh -display {other.name}")
    if desktop.program_windows():
        raise Fault(f"run.sh -display {other.name} put a window on {desktop.name} as well")
    window.focus()
    quit_with_255(program, window, f"run.sh -display {other.name}")


def glut_option_without_a_display(s):
    out = tempfile.mkdtemp(dir=s.folder)
    program = run_sh(s, "-indirect", display="", out_dir=out)
    status = program.wait(60)
    said = program.stderr()
    if status != 1:
        raise Fault(f"run.sh -indirect without a display ended with {status}, not 1: {said}")
    if "no X display could be opened" not in said or \
            "the program ended before its window appeared (status 1" not in said:
        raise Fault(f"run.sh -indirect without a display did not say that the program ended at start: {said}")
    if os.listdir(out):
        raise Fault(f"run.sh -indirect without a display wrote {os.listdir(out)}")
    shutil.rmtree(out)


def test(s):
    on_the_display(s)
    glut_option_on_the_display(s)
    glut_option_without_a_display(s)


runs.main(test)

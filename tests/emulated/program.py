#!/usr/bin/python3
"""The program built for another processor, run under its emulator (KELVANE_LAUNCHER,
qemu-user) on a private Xvfb screen: its window has the place, size and title it asks
for; its first frame is, pixel for pixel, the first frame of the same source built for
this machine (KELVANE_NATIVE_BIN); it names itself to the desktop as the native one
does (class, pid, icon); the animation runs with the box where the camera puts
it; 'q' ends it with 255, and it prints nothing.

Under emulation the program draws a few frames a second, so frames drawn after timed
steps cannot be matched between the two runs. The first frame can: GLUT draws it before
the first idle step, with a step of 0, every body where it was created. Both runs hold
the clock still (frozen_clock.cpp, built for each processor) so that frame stays on the
window until SIGUSR1 lets the clock run."""
import os
import signal
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import runs  # noqa: E402  (first: it ends the test as Broken when a library does not load)
import picture  # noqa: E402
import xdriver  # noqa: E402  (found through runs)
from runs import Broken  # noqa: E402

# The first frame waits for the emulated program's start, Mesa's included.
FIRST_FRAME_SECONDS = 60


def frozen(clock):
    """The environment that holds a run's clock still."""
    return {"LD_PRELOAD": clock}


def first_frame(window):
    window.drawn(seconds=FIRST_FRAME_SECONDS)
    return window.settled(seconds=FIRST_FRAME_SECONDS)


def native_first_frame():
    """The reference: this machine's program, in a session and on a display of its own,
    both ended once its first frame is taken."""
    with xdriver.Session("program-native") as n:
        n.xvfb()
        program = n.start([runs.env_path("KELVANE_NATIVE_BIN")], name="native", launcher=False,
                          env=frozen(runs.env_path("KELVANE_NATIVE_FROZEN_CLOCK")))
        frame = first_frame(program.window())
        runs.judge(n, picture.shapes, frame, at_least=10, min_area=40, what="the native program's first frame")
    return frame


def release_clock(k):
    """qemu-user runs the program in its own process: the signal goes to the emulator,
    which hands it to the program."""
    try:
        os.kill(k.program.pid, signal.SIGUSR1)
    except OSError as error:
        raise Broken(f"could not release the emulated program's clock: {error}") from error


def test(s):
    if not s.launcher():
        raise Broken("KELVANE_LAUNCHER names no emulator; run the test through ctest")
    native = native_first_frame()

    k = runs.Kelvane(s, env=frozen(runs.env_path("KELVANE_FROZEN_CLOCK")))
    w = k.window
    runs.expect_window_as_asked(w)
    # qemu-user runs the program in its own process: the emulator's pid is the program's.
    w.until(lambda: runs.expect_identity(w, k.program.pid))
    w.until(lambda: runs.expect_icon(s, w))
    first = first_frame(w)
    runs.judge(s, picture.differ, first, native, same=True, names=("the emulated first frame", "the native one"),
               what="the emulated program drew another first frame than the native one")

    release_clock(k)
    w.changed(first, "the animation did not start once the clock ran", seconds=FIRST_FRAME_SECONDS)
    k.outline_in_motion("perspective", 0.8, "the box of the running animation")
    k.quit_with_255()
    k.expect_silence()


runs.main(test)

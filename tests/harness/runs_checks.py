#!/usr/bin/python3
"""The checks the tests judge the program by fail on a program that breaks them, in every
tree (behind the sanitizer check too): the program of the tree with one fault preloaded
(program_faults.cpp, through inject.py's program_env) meets the check that should catch
it, which must fail with its message; and the program without a fault passes them all,
so that what fails is the fault.

Runs with the end-to-end tests' environment (KELVANE_BIN, KELVANE_LAUNCHER) and
KELVANE_PROGRAM_FAULTS, the library of faults."""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, "..", "lib")]
import runs  # noqa: E402  (first: it ends the test as Broken when a library does not load)
import inject  # noqa: E402
from runs import Fault  # noqa: E402

# Short bounds where the check waits for what never comes: the fault shows in any bound.
SETTLE_SECONDS = 3
WINDOW_SECONDS = 3


def quits(k):
    k.quit_with_255()


def silent(k):
    k.quit_with_255()
    k.expect_silence()


def as_asked(k):
    runs.expect_window_as_asked(k.window)


def pauses(k, seconds=30):
    k.window.keys("a")
    k.window.settled(seconds=seconds)


def pauses_soon(k):
    pauses(k, SETTLE_SECONDS)


# fault (program_faults.cpp) | the check | what its failure must say
CASES = [
    ("quits-with-0", quits, r"^'q' should end the program with status 255, got: 0"),
    ("speaks", silent, r"^the program wrote to stderr: kelvane: a word on standard error"),
    ("misplaced", as_asked, r"^window x: 120, want 100"),
    ("deaf", pauses_soon, rf"^the picture never settled within {SETTLE_SECONDS} s"),
]


def stopped_and_gone(k):
    """The run stopped and its window gone: the server hands a gone window's id to the
    next client, whose window must still be found."""
    k.program.stop()
    k.window.wait_gone()


def expect_failure(s, fault, check, said):
    k = runs.Kelvane(s, env=inject.program_env(fault), name=fault)
    try:
        check(k)
    except Fault as failure:
        if not re.search(said, str(failure)):
            raise Fault(f"{fault}: the check failed, but said '{failure}', not /{said}/") from None
        print(f"ok: {fault}: {failure}")
        k.program.ender = None   # a program that reads no key is not asked by 'q'
        stopped_and_gone(k)
        return
    raise Fault(f"{fault}: {check.__name__} passed a program with the fault")


def expect_other_title_unseen(s):
    """The window is found by its exact title: one titled otherwise is never the program's."""
    program = s.start([runs.env_path("KELVANE_BIN")], name="retitled", env=inject.program_env("retitled"))
    try:
        program.window(seconds=WINDOW_SECONDS)
    except Fault as failure:
        if f"no window titled '{runs.TITLE}' appeared within {WINDOW_SECONDS} s" not in str(failure):
            raise Fault(f"retitled: the window search failed, but said '{failure}'") from None
        print(f"ok: retitled: {failure}")
        program.stop()
        return
    raise Fault("retitled: a window of another title was taken for the program's")


def test(s):
    s.xvfb()
    control = runs.Kelvane(s, name="control")
    as_asked(control)
    pauses(control)
    silent(control)
    stopped_and_gone(control)
    print("ok: the program without a fault passes every check")
    for fault, check, said in CASES:
        expect_failure(s, fault, check, said)
    expect_other_title_unseen(s)


runs.main(test)

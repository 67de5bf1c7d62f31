#!/usr/bin/python3
"""Every sanitized run that the harness ends has its leak check run and read: the
harness ends the program as a user does, with 'q', before any signal, both when a test
starts the program again and when the test ends. And the sanitizer check passes a
signal on to the program and still reads what it left, noting that a program ended by a
signal ran no leak check."""
import os
import signal
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import runs  # noqa: E402
from runs import Broken, Fault  # noqa: E402


def harness_ended_runs(s):
    k = runs.Kelvane(s)
    k.window.drawn()
    k.restart()
    k.window.drawn()
    k.program.stop()
    notes = k.program.sanitized_runs()
    if notes != ["leak check read", "leak check read"]:
        raise Fault(f"two runs ended by the harness, the sanitizer check noted: {notes}")


def signal_passed_on(s):
    launcher = s.launcher()
    if not launcher:
        raise Broken("KELVANE_LAUNCHER names no sanitizer check; this test runs in the sanitized tree")
    sleeper = s.start(["sleep", "60"], name="sleeper")
    if sleeper.ended_within(0.5):
        raise Broken(f"the sanitizer check ended at once (status {sleeper.status}){sleeper.last_words()}")
    os.kill(sleeper.pid, signal.SIGTERM)   # the check alone, as a parent would signal it
    if not sleeper.ended_within(10):
        raise Fault("a TERM to the sanitizer check did not end the program behind it within 10 s")
    notes = sleeper.sanitized_runs()
    if sleeper.status != 143 or notes != ["no leak check: the program was ended by SIGTERM"]:
        raise Fault(f"after a TERM the check ended with {sleeper.status} and noted {notes}")


# A report the check must read though it has no stack to symbolize: one that says the
# leak check itself crashed (LeakSanitizer's tracer can), which ends the program with 0,
# and an undefined-behaviour report printed alone. | what the check must note
UNFRAMED = (
    ("==1==LeakSanitizer has encountered a fatal error.", "no leak check: LeakSanitizer itself failed: 1 fatal report(s)"),
    ("x.cpp:1:2: runtime error: signed integer overflow", "leak check read: 1 fatal report(s)"),
)


def unframed_reports_read(s):
    for n, (line, note) in enumerate(UNFRAMED):
        run = s.start(["sh", "-c", f'echo "{line}" >&2; exit 0'], name=f"unframed{n}")
        if not run.ended_within(30):
            raise Fault(f"the sanitizer check did not end within 30 s for '{line}'")
        if run.status != 86 or run.sanitized_runs() != [note]:
            raise Fault(f"'{line}' alone: the check ended with {run.status} (not 86) and noted {run.sanitized_runs()}")


def test(s):
    harness_ended_runs(s)
    signal_passed_on(s)
    unframed_reports_read(s)
    print("both runs ended by the harness had their leak check read; a TERM is passed on and noted")


runs.main(test)

#!/usr/bin/python3
"""Both ways the program ends go through the C library's exit, so the exit handlers run:
'q' (status -1, which Wine reports as 255) and closing the window (freeglut's own
exit(0)). Seen in Wine's relay trace of the C runtime's exit and free and of
ExitProcess: exit is called with the status, then the handlers free the bodies and the
field's list, and only then does the process end."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import winlib  # noqa: E402  (first: it finds the driver, which ends the test as Broken when it cannot load)
import runs  # noqa: E402
from runs import Fault  # noqa: E402

RELAY = "msvcrt.exit;msvcrt.free;kernel32.ExitProcess"
# The ending key, the exit status, the argument of exit and ExitProcess (as the trace
# prints it).
CASES = (("q", 255, "ffffffff"), ("alt+F4", 0, "00000000"))
# Up to 35 bodies (fewer when one just fell out) and the list that held them.
MIN_FREES = 30


def exit_trace(trace):
    """The trace between the program's exit call and ExitProcess, as "exit STATUS",
    "frees N" and "ExitProcess STATUS" lines."""
    said, frees, inside = [], 0, False
    for line in trace.splitlines():
        if "Call msvcrt.exit(" in line:
            argument = re.search(r"exit\(([0-9a-f]+)\)", line)
            said.append(f"exit {argument[1] if argument else ''}")
            inside = True
        if inside and "Call msvcrt.free(" in line:
            frees += 1
        if inside and "Call KERNEL32.ExitProcess(" in line:
            said.append(f"frees {frees}")
            argument = re.search(r"ExitProcess\(([0-9a-f]+)\)", line)
            said.append(f"ExitProcess {argument[1] if argument else ''}")
            inside = False
    return said


def expect_exit_path(key, trace, want_exit):
    said = exit_trace(trace)
    shown = "; ".join(said) or "no exit call traced"
    if sum(line.startswith("exit ") for line in said) != 1:
        raise Fault(f"{key}: not one call of exit: {shown}")
    if f"exit {want_exit}" not in said:
        raise Fault(f"{key}: exit not called with {want_exit}: {shown}")
    if f"ExitProcess {want_exit}" not in said:
        raise Fault(f"{key}: process not ended with {want_exit}: {shown}")
    frees = [line[len("frees "):] for line in said if line.startswith("frees ")]
    if len(frees) != 1 or not frees[0].isdigit():
        raise Fault(f"{key}: frees: not a number: {frees}")
    if int(frees[0]) < MIN_FREES:
        raise Fault(f"{key}: the exit handlers freed only {frees[0]} blocks: {shown}")


def test(s):
    for key, want_status, want_exit in CASES:
        k = winlib.Wine(s, env={"KELVANE_WINE_RELAY": RELAY}, name=f"kelvane-{key}")
        # The key goes in once the program runs its loop: its first frame is on the window.
        k.window.drawn()
        k.end_with(key, want_status, 30)
        expect_exit_path(key, k.stderr().decode(errors="replace"), want_exit)


runs.main(test)

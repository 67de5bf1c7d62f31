#!/usr/bin/python3
"""A window-driving test that runs past its ctest TIMEOUT leaves nothing. ctest kills such
a test together with every process below it (the driver's guard and Wine's keepers
would go with it if they stayed there), so what cleans up must stand outside. Each case
runs a real test under a real ctest that times it out a second after it has started
everything and holds (inject.py's hold, and TIMEOUT_AFTER_MATCH), and then finds, within
the bound a guard takes, no process of its sessions, no guard, no scratch folder, no X
lock or socket of its Xvfb and, for a Windows test, no copy of the Wine prefix and no
Wine process in one.

A script on tools/lib/session.sh (held_session.sh: an Xvfb and the program, then a hold)
is held to the same: its trap never runs, so what cleans up is the guard session.sh
starts outside the tree.

Usage: timed_out.py CASE...   (e2e: an end-to-end test, with KELVANE_BIN; session: a
script on session.sh, with KELVANE_BIN; windows: the Windows program, with KELVANE_EXE,
KELVANE_WINE and KELVANE_WINE_PREFIX)"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True   # no cache folder in the source tree
import leftovers  # noqa: E402
from inject import HOLDING  # noqa: E402

HELD_SESSION = os.path.join(leftovers.HERE, "held_session.sh")
SESSION_HOLDING = "held_session: holding"


def driven(test):
    """A window-driving test held by inject.py: its name, its command, what it says once holding."""
    return test, f"{sys.executable} -B {leftovers.INJECT} hold:1 {leftovers.test_path(test)}", HOLDING


# case | test, its command, what it says once it holds
CASES = {
    "e2e": driven("pause_step"),
    "session": ("held_session.sh", f'bash {HELD_SESSION} "{SESSION_HOLDING}"', SESSION_HOLDING),
    "windows": driven("windows/program"),
}
# The test's TIMEOUT: ample to reach the hold, where everything has started; from there
# on (TIMEOUT_AFTER_MATCH) ctest gives it a second more.
TIMEOUT, HELD_SECONDS = 60, 1
CTEST_SECONDS = 60   # beyond the TIMEOUT: ctest itself must end by then

CTEST_FILE = """add_test(held {command})
set_tests_properties(held PROPERTIES TIMEOUT {timeout} TIMEOUT_AFTER_MATCH "{held};{holding}"
  WORKING_DIRECTORY {work})
"""


class CaseFailed(Exception):
    pass


def run_under_ctest(work, command, holding, timeout=TIMEOUT):
    """ctest's output once it has ended; the Wine prefix copies the test used meanwhile."""
    with open(os.path.join(work, "CTestTestfile.cmake"), "w") as f:
        f.write(CTEST_FILE.format(command=command, timeout=timeout, held=HELD_SECONDS, holding=holding, work=work))
    env = dict(os.environ, KELVANE_INJECT_NOTES=leftovers.notes_path(work))
    ctest = subprocess.Popen(["ctest", "--output-on-failure"], cwd=work, env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, start_new_session=True,
                             preexec_fn=leftovers.ended_with_parent)
    copies = wine_copies_when_held(work, ctest, timeout)
    try:
        said, _ = ctest.communicate(timeout=CTEST_SECONDS + timeout)
    except subprocess.TimeoutExpired:
        ctest.kill()
        said, _ = ctest.communicate()
        raise CaseFailed(f"ctest did not end within {CTEST_SECONDS + timeout} s: {said}") from None
    if not re.search(r"held \.+\*\*\*Timeout", said):
        raise CaseFailed(f"ctest did not end the test by its TIMEOUT:\n{said}")
    if "holding" not in leftovers.read_notes(work):
        raise CaseFailed(f"the test did not reach its hold within its TIMEOUT of {timeout} s:\n{said}")
    return copies


def wine_copies_when_held(work, ctest, timeout):
    """Once the test holds: the Wine prefixes (WINEPREFIX) its sessions' processes run in."""
    deadline = time.monotonic() + timeout
    while "holding" not in leftovers.read_notes(work):
        if ctest.poll() is not None or time.monotonic() > deadline:
            return set()
        time.sleep(0.05)
    sessions = leftovers.sessions_of(leftovers.read_notes(work))
    return {prefix for pid in leftovers.in_sessions(sessions) if (prefix := wine_prefix_of(pid))}


def wine_prefix_of(pid):
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            variables = f.read().split(b"\0")
    except OSError:
        return None
    for variable in variables:
        if variable.startswith(b"WINEPREFIX="):
            return variable.partition(b"=")[2].decode()
    return None


def wine_left(copies, seconds=leftovers.LEFTOVER_SECONDS):
    """The prefix copies, and the processes running in one, still there after `seconds`."""
    deadline = time.monotonic() + seconds
    while True:
        running = [pid for entry in os.listdir("/proc") if entry.isdigit()
                   if wine_prefix_of(pid := int(entry)) in copies and live(pid)]
        folders = [copy for copy in copies if os.path.lexists(copy)]
        if not (running or folders) or time.monotonic() > deadline:
            return [f"Wine's {leftovers.described(pid)}" for pid in running] + [f"the prefix copy {c}" for c in folders]
        time.sleep(0.1)


def live(pid):
    record = leftovers.processes.stat(pid)
    return record is not None and record[0] != "Z"


def run_case(name, work):
    test, command, holding = CASES[name]
    copies = run_under_ctest(work, command, holding)
    if name == "windows" and not copies:
        raise CaseFailed("holding, no process of the test ran in a copy of the Wine prefix")
    left = leftovers.left_behind(work) + wine_left(copies)
    for daemon in leftovers.read_notes(work)["daemon"]:   # a stand-in for one, not the test's to end
        leftovers.processes.signal_process(*map(int, daemon.split()), signal.SIGKILL)
    if left:
        raise CaseFailed(f"left behind: {', '.join(left)}")
    return test


def main(names):
    if not names or any(name not in CASES for name in names):
        print(__doc__, file=sys.stderr)
        return 2
    failures = 0
    with tempfile.TemporaryDirectory(prefix="kelvane-timed-out.") as scratch:
        for name in names:
            work = os.path.join(scratch, name)
            os.mkdir(work)
            try:
                test = run_case(name, work)
            except CaseFailed as failure:
                failures += 1
                print(f"FAIL: {name}: {failure}", file=sys.stderr)
                continue
            print(f"ok: {name}: {test} killed by ctest as timed out, {HELD_SECONDS} s after it held, then nothing "
                  "of it left")
    return leftovers.verdict("timed out", failures, len(names))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/python3
"""A window-driving test ended from outside, however, takes everything it started with
it. Each case runs a real end-to-end test (pause_step) with the program behind a launcher
that keeps it as its child (as the sanitizer check does) beside a process that does not
end with the display, holds the test once it has grabbed the window a few times
(inject.py hold), and ends it: SIGTERM to the test; SIGINT and SIGHUP to its process
group, as a terminal's Ctrl-C and hang-up; SIGKILL of the test alone (ctest's kill of a
test past its time, which takes every descendant, is timed_out.py's). It must end
at once with 128 + the signal and say so in order (killed outright it says nothing), and
then no process of its sessions is left (the launcher, the program, the other process,
its Xvfb), nor its guard, nor its scratch folder: after SIGKILL the guard ends and
removes all that.

Runs with the end-to-end tests' environment (KELVANE_BIN)."""
import os
import re
import shlex
import signal
import sys
import tempfile
import time

sys.dont_write_bytecode = True   # no cache folder in the source tree
import leftovers  # noqa: E402
from inject import HOLDING  # noqa: E402

# Keeps the program as its child, not by exec, with a sleeper beside it: the kernel's
# parent-death signal does not reach either, and the sleeper, unlike the program, does not
# end with the display. Only the session's stop or the guard ends it.
KEEPING_LAUNCHER = shlex.join(["sh", "-c", 'sleep 600 & "$@"; exit $?', "launcher"])
HOLD_SECONDS = 60
END_SECONDS = 20

# case | signal | to the whole process group | status | what the test must say
CASES = [
    ("termination", signal.SIGTERM, False, 143, r"^pause_step: stopped by SIGTERM$"),
    ("Ctrl-C", signal.SIGINT, True, 130, r"^pause_step: stopped by SIGINT$"),
    ("hang-up", signal.SIGHUP, True, 129, r"^pause_step: stopped by SIGHUP$"),
    ("killed outright", signal.SIGKILL, False, -signal.SIGKILL, r"^$"),
]


class CaseFailed(Exception):
    pass


def held(process, work):
    """Waits until the test holds, mid-run; its processes by kind then."""
    deadline = time.monotonic() + HOLD_SECONDS
    while "holding" not in leftovers.read_notes(work):
        if process.poll() is not None:
            raise CaseFailed(f"the test ended (status {process.returncode}) before it held: {said(work)}")
        if time.monotonic() > deadline:
            raise CaseFailed(f"the test did not hold within {HOLD_SECONDS} s: {said(work)}")
        time.sleep(0.05)
    sessions = leftovers.sessions_of(leftovers.read_notes(work))
    kinds = {}
    for pid in leftovers.in_sessions(sessions):
        kinds.setdefault(kind_of(pid), []).append(pid)
    missing = [kind for kind in ("the program", "its launcher", "its sleeper", "Xvfb") if kind not in kinds]
    if missing:
        raise CaseFailed(f"holding, the test's sessions have no {' nor '.join(missing)}: {kinds}")
    return kinds


def kind_of(pid):
    try:
        exe = os.path.realpath(f"/proc/{pid}/exe")
    except OSError:
        return "gone"
    if exe == os.path.realpath(os.environ["KELVANE_BIN"]):
        return "the program"
    return {"sh": "its launcher", "dash": "its launcher", "sleep": "its sleeper",
            "Xvfb": "Xvfb"}.get(os.path.basename(exe), exe)


def said(work):
    """What the test said, but for the hold's own line."""
    with open(os.path.join(work, "out"), errors="replace") as f:
        return "\n".join(line for line in f.read().strip().splitlines() if line != HOLDING)


def status_once_ended(process, seconds=END_SECONDS):
    deadline = time.monotonic() + seconds
    while process.poll() is None:
        if time.monotonic() > deadline:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            raise CaseFailed(f"the test did not end within {seconds} s of the signal")
        time.sleep(0.02)
    return process.returncode


def run_case(work, sig, to_group, want, words):
    with open(os.path.join(work, "out"), "w") as out:
        process = leftovers.start("hold:3", "pause_step", work, {"KELVANE_LAUNCHER": KEEPING_LAUNCHER},
                                  stdout=out, stderr=out)
    try:
        kinds = held(process, work)
        if to_group:
            os.killpg(process.pid, sig)
        else:
            process.send_signal(sig)
        status = status_once_ended(process)
    finally:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
    if status != want:
        raise CaseFailed(f"status {status}, expected {want}: {said(work)}")
    if not re.search(words, said(work), re.MULTILINE):
        raise CaseFailed(f"no /{words}/ in what it said: {said(work)}")
    left = leftovers.left_behind(work, leftovers.identities(pid for pids in kinds.values() for pid in pids))
    if left:
        raise CaseFailed(f"left behind: {', '.join(left)}")
    return kinds


def main():
    failures = 0
    with tempfile.TemporaryDirectory(prefix="kelvane-driver-stopped.") as scratch:
        for number, (name, sig, to_group, want, words) in enumerate(CASES):
            work = os.path.join(scratch, str(number))
            os.mkdir(work)
            try:
                kinds = run_case(work, sig, to_group, want, words)
            except CaseFailed as failure:
                failures += 1
                print(f"FAIL: {name} ({sig.name}): {failure}", file=sys.stderr)
                continue
            seen = ", ".join(f"{kind} {' '.join(map(str, pids))}" for kind, pids in sorted(kinds.items()))
            print(f"ok: {name} ({sig.name}): status {want}, then none of {seen} nor the guard nor the folder")
    return leftovers.verdict("driver stopped", failures, len(CASES))


if __name__ == "__main__":
    sys.exit(main())

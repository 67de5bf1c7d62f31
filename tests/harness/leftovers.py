"""What the harness's driver tests share: a real test started with a fault injected
(inject.py), and what it left once it ended: processes of the sessions it started, its
guard, its scratch folder, its X servers' locks and sockets, from the notes inject.py
writes as the test goes."""
import collections
import ctypes
import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "lib"))
import processes  # noqa: E402
INJECT = os.path.join(HERE, "inject.py")
TESTS = os.path.join(HERE, "..")
PR_SET_PDEATHSIG = 1
# A test's guard ends what is left within 7 s (SIGTERM, 2 s, SIGKILL, 5 s).
LEFTOVER_SECONDS = 15


def start(fault, test, work, env=None, **popen):
    """tests/e2e/TEST.py (tests/TEST.py for a TEST with a folder, as install/run_command or
    soak/window_faults) with FAULT, in the folder `work` (where its notes go), in a session
    of its own; ended in order (SIGTERM) if the harness ends first."""
    environment = dict(os.environ, KELVANE_INJECT_NOTES=notes_path(work), **(env or {}))
    return subprocess.Popen([sys.executable, "-B", INJECT, fault, test_path(test)], cwd=work,
                            env=environment, start_new_session=True, preexec_fn=ended_with_parent, **popen)


def test_path(test):
    return os.path.join(TESTS, f"{test if '/' in test else 'e2e/' + test}.py")


def ended_with_parent():
    """In a child before exec: SIGTERM when the harness ends (as ctest kills it at a timeout)."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def notes_path(work):
    return os.path.join(work, "notes")


def read_notes(work):
    """key -> the values noted under it, in order (none when the test started nothing)."""
    notes = collections.defaultdict(list)
    if os.path.exists(notes_path(work)):
        with open(notes_path(work)) as f:
            for line in f:
                key, _, value = line.strip().partition(" ")
                notes[key].append(value)
    return notes


def sessions_of(notes):
    """{session id: its leader's start time} of the sessions a test noted."""
    return dict(map(int, value.split()) for value in notes["session"])


def identities(pids):
    """(pid, start time) of each of the processes that still run."""
    return [(pid, started) for pid in pids if (started := processes.started(pid)) is not None]


def in_sessions(sessions):
    """The live processes of the sessions ({id: leader's start time})."""
    return sorted({pid for sid, start in sessions.items() for pid in processes.members(sid, start)})


def described(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            command = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return str(pid)
    return f"{pid} ({command})"


def left_behind(work, seen=(), seconds=LEFTOVER_SECONDS):
    """What of a test is still there once its processes have ended, or `seconds` after it
    ended: processes of its sessions (and those `seen` in them, as (pid, start time)),
    its guard, its folder, the lock and socket of its X servers. Kills the processes it
    finds, each checked to be the one meant.

    The files are looked at once the guard has ended, at once: the guard removes them
    before it ends, and a stale socket is soon taken over by another test's Xvfb, which
    would hide that it was left."""
    notes = read_notes(work)
    sessions = sessions_of(notes)
    watched = [tuple(map(int, value.split())) for value in notes["guard"]] + list(seen)
    servers = [(int(number), int(pid), None if made == "-" else made)
               for number, pid, made in (value.split() for value in notes["display"])]
    deadline = time.monotonic() + seconds
    while True:
        members = in_sessions(sessions)
        others = [(pid, start) for pid, start in watched if processes.alive(pid, start) and pid not in members]
        if not (members or others) or time.monotonic() > deadline:
            break
        time.sleep(0.05)
    files = [path for path in notes["folder"] if os.path.lexists(path)] + \
        [path for server in servers for path in processes.x_leftovers(*server)]
    left = [described(pid) for pid in members] + [described(pid) for pid, _ in others] + \
           [f"{'the folder ' if os.path.isdir(path) else ''}{path}" for path in files]
    for sid, start in sessions.items():
        for pid in members:
            processes.signal_member(pid, sid, start, signal.SIGKILL)
    for pid, start in others:
        processes.signal_process(pid, start, signal.SIGKILL)
    return left


def verdict(what, failures, cases):
    """The closing line of a table of cases and the status it ends with."""
    if failures:
        print(f"FAIL: {failures} of {cases} cases", file=sys.stderr)
        return 1
    print(f"{what}: all {cases} cases")
    return 0

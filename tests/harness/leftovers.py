"""What the harness's driver tests share: a real test started with a fault injected
(inject.py), and what it left once it ended: processes of the sessions it started, its
guard, its scratch folder, from the notes inject.py writes as the test goes."""
import collections
import ctypes
import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
INJECT = os.path.join(HERE, "inject.py")
E2E = os.path.join(HERE, "..", "e2e")
PR_SET_PDEATHSIG = 1
# A test's guard ends what is left within 7 s (SIGTERM, 2 s, SIGKILL, 5 s).
LEFTOVER_SECONDS = 15


def start(fault, test, work, env=None, **popen):
    """tests/e2e/TEST.py (tests/TEST.py for a TEST with a folder, as install/run_command)
    with FAULT, in the folder `work` (where its notes go), in a session of its own; ended
    in order (SIGTERM) if the harness ends first."""
    environment = dict(os.environ, KELVANE_INJECT_NOTES=notes_path(work), **(env or {}))
    path = os.path.join(os.path.dirname(E2E) if "/" in test else E2E, f"{test}.py")
    return subprocess.Popen([sys.executable, "-B", INJECT, fault, path], cwd=work,
                            env=environment, start_new_session=True, preexec_fn=ended_with_parent, **popen)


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


def process_state(pid):
    """(state, session) of a process, or None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except (FileNotFoundError, ProcessLookupError):
        return None
    return fields[0], int(fields[3])


def running(pid):
    state = process_state(pid)
    return state is not None and state[0] != "Z"


def in_sessions(sessions):
    """The live processes of the given sessions."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            state = process_state(entry)
            if state and state[0] != "Z" and state[1] in sessions:
                found.append(int(entry))
    return found


def described(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            command = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return str(pid)
    return f"{pid} ({command})"


def left_behind(work, pids=(), seconds=LEFTOVER_SECONDS):
    """What of a test is still there `seconds` after it ended: processes of its sessions
    (and the `pids` seen in them), its guard, its folder. Kills what it finds."""
    notes = read_notes(work)
    sessions = {int(sid) for sid in notes["session"]}
    watched = [int(pid) for pid in notes["guard"]] + list(pids)
    deadline = time.monotonic() + seconds
    while True:
        processes = sorted(set(in_sessions(sessions)) | {pid for pid in watched if running(pid)})
        folders = [path for path in notes["folder"] if os.path.lexists(path)]
        if not (processes or folders) or time.monotonic() > deadline:
            break
        time.sleep(0.1)
    left = [described(pid) for pid in processes] + [f"the folder {path}" for path in folders]
    for pid in processes:
        os.kill(pid, signal.SIGKILL)
    return left


def verdict(what, failures, cases):
    """The closing line of a table of cases and the status it ends with."""
    if failures:
        print(f"FAIL: {failures} of {cases} cases", file=sys.stderr)
        return 1
    print(f"{what}: all {cases} cases")
    return 0

#!/usr/bin/python3
"""What ends a test's processes ends only those: a session is known by its id and its
leader's start time, and a pid is signalled only once it is checked to be the process
meant. A stranger here is a process of a session of its own that the harness did not
start for the test. Its pid stands for one that a test's session leader had before it
was reaped, and the start time told about that leader is not the stranger's: the
guard, the leftover finder and the bash scripts' proc_stop (tools/lib/session.sh, whose
shell reaps an ended leader at once) must leave it running. Each is also told the stranger's
own start time, and must then end it, so that the check is not blind. The driver
itself keeps an ended program's pid (a zombie of its own) until the program is
stopped, so that no stranger can get it meanwhile, and after that signals it no more."""
import os
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True   # no cache folder in the source tree
import leftovers  # noqa: E402

sys.path.insert(0, os.path.join(leftovers.HERE, "..", "..", "tools", "lib"))
import xdriver  # noqa: E402

processes = leftovers.processes
END_SECONDS = 10
SESSION_SH = os.path.join(leftovers.HERE, "..", "..", "tools", "lib", "session.sh")
# What a script noted when it started the session, whose leader its shell has reaped;
# proc_alive's verdict, then proc_stop.
STOPPED_IN_A_SCRIPT = """source "$1"
session_pid[s]=$2 session_started[s]=$3
session_names+=(s)
if proc_alive s; then echo alive; else echo gone; fi
proc_stop s
"""


class CaseFailed(Exception):
    pass


def stranger():
    """A process in a session of its own, and its start time."""
    process = subprocess.Popen(["sleep", "60"], start_new_session=True, preexec_fn=leftovers.ended_with_parent)
    return process, processes.started(process.pid)


def earlier(started):
    """A start time of a leader that had the pid before the stranger got it."""
    return started - 1


def guarded(process, started):
    guard = xdriver._Guard()
    guard.watch(process.pid, started)
    guard.close()


def found_left(process, started):
    with tempfile.TemporaryDirectory(prefix="kelvane-strangers.") as work:
        with open(leftovers.notes_path(work), "w") as notes:
            notes.write(f"session {process.pid} {started}\n")
        leftovers.left_behind(work, seconds=0)


def proc_stopped(process, started):
    said = subprocess.run(["bash", "-c", STOPPED_IN_A_SCRIPT, "proc_stop", SESSION_SH, str(process.pid), str(started)],
                          capture_output=True, text=True, timeout=2 * END_SECONDS)
    if said.returncode != 0:
        raise CaseFailed(f"the script ended with status {said.returncode}: {said.stderr.strip()}")
    ours = started == processes.started(process.pid)
    if said.stdout.split() != ["alive" if ours else "gone"]:
        raise CaseFailed(f"proc_alive said {said.stdout.strip()!r} of {'its own' if ours else 'a stranger'}")


def ends_within(process, seconds=END_SECONDS):
    try:
        process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        return False
    return True


def spared_and_ended(act):
    """`act` with the wrong start time leaves the stranger running; with its own, ends it."""
    process, started = stranger()
    try:
        act(process, earlier(started))
        if process.poll() is not None:
            raise CaseFailed(f"the stranger {process.pid} was ended (status {process.returncode}) as one of the test's")
        act(process, started)
        if not ends_within(process):
            raise CaseFailed(f"told of the stranger's own session, it left {process.pid} running: the check is blind")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    return f"{process.pid} spared as a stranger, ended as the session's own"


def driver_keeps_the_pid():
    with xdriver.Session("strangers") as s:
        program = s.start(["true"], launcher=False)
        if not program.ended_within(END_SECONDS):
            raise CaseFailed("true did not end")
        status = program.status
        record = processes.stat(program.pid)
        if record is None or record[0] != "Z" or status != 0:
            raise CaseFailed(f"ended with status {status}, its pid {program.pid} is not held as a zombie: {record}")
        program.stop()
        if processes.stat(program.pid) is not None and processes.started(program.pid) == program.started:
            raise CaseFailed(f"stopped, its pid {program.pid} was not reaped")
        if program.members() or program.status != 0:
            raise CaseFailed(f"stopped, it still counts members {program.members()} or status {program.status}")
        program.stop()   # once reaped, nothing of its id is signalled any more
    return f"{program.pid} held as a zombie until stopped, then released"


CASES = [
    ("the guard", lambda: spared_and_ended(guarded)),
    ("the harness's leftover finder", lambda: spared_and_ended(found_left)),
    ("session.sh's proc_stop", lambda: spared_and_ended(proc_stopped)),
    ("the driver", driver_keeps_the_pid),
]


def main():
    failures = 0
    for name, case in CASES:
        began = time.monotonic()
        try:
            what = case()
        except CaseFailed as failure:
            failures += 1
            print(f"FAIL: {name}: {failure}", file=sys.stderr)
            continue
        print(f"ok: {name}: {what} ({time.monotonic() - began:.1f} s)")
    return leftovers.verdict("strangers", failures, len(CASES))


if __name__ == "__main__":
    sys.exit(main())

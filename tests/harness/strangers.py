#!/usr/bin/python3
"""What ends a test's processes ends only those: a session is known by its id and its
leader's start time, and a pid is signalled only once it is checked to be the process
meant. A stranger here is a process of a session of its own that the harness did not
start for the test. Its pid stands for one that a test's session leader had before it
was reaped, and the start time told about that leader is not the stranger's: the
guard and the leftover finder must leave it running. Each is also told the stranger's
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


def ended(process, seconds=END_SECONDS):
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
        if not ended(process):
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

"""The processes a test starts, told apart from every other process of the machine: what
/proc says of them, the members of a session, and signals sent only to a process checked
to be the one meant.

A pid is only a number, handed to a new process once the old one is reaped: a session
is known by its id (its leader's pid) together with its leader's start time, and a
process is signalled through a pidfd, opened before the check, so that a pid reused
between the check and the signal is never hit.

Run as a script, it is the guard (see guard()). It needs nothing but the standard
library, so that the guard starts quickly with `python3 -S`.
"""
import contextlib
import os
import shutil
import signal
import socket
import sys
import time


def stat(pid):
    """(state, session, start time in clock ticks after boot) of a process, None once it
    is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return fields[0], int(fields[3]), int(fields[19])


def started(pid):
    """A process's start time (clock ticks after boot), None once it is gone."""
    record = stat(pid)
    return None if record is None else record[2]


def session_is_ours(sid, leader_started):
    """Whether session `sid` can still be the one whose leader started at `leader_started`.
    While a member of a session lives, its id is no other process's pid; once a live
    process other than our leader has that pid, every member of ours has ended."""
    leader = stat(sid)
    return leader is None or leader[2] == leader_started


def members(sid, leader_started):
    """The live processes of the session `sid` whose leader started at `leader_started`
    (none when the id has gone to another process)."""
    if not session_is_ours(sid, leader_started):
        return []
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            record = stat(entry)
            if record and record[0] != "Z" and _belongs(record, sid, leader_started):
                found.append(int(entry))
    return found


def _belongs(record, sid, leader_started):
    # A member starts no earlier than its session's leader.
    return record[1] == sid and record[2] >= leader_started


def _signal_checked(pid, holds, sig):
    """Sends `sig` to `pid` only if its record, read once a pidfd holds the process,
    satisfies `holds`; true when it was sent."""
    try:
        handle = os.pidfd_open(pid)
    except ProcessLookupError:
        return False
    try:
        record = stat(pid)
        if record is None or not holds(record):
            return False
        signal.pidfd_send_signal(handle, sig)
        return True
    except ProcessLookupError:
        return False
    finally:
        os.close(handle)


def signal_member(pid, sid, leader_started, sig):
    """Sends `sig` to `pid` only while it is a member of our session `sid`."""
    return _signal_checked(
        pid, lambda record: _belongs(record, sid, leader_started) and session_is_ours(sid, leader_started), sig)


def signal_process(pid, pid_started, sig):
    """Sends `sig` to `pid` only while it is the process that started at `pid_started`."""
    return _signal_checked(pid, lambda record: record[2] == pid_started, sig)


def alive(pid, pid_started):
    """Whether the process that started at `pid_started` still runs (a zombie has ended)."""
    record = stat(pid)
    return record is not None and record[2] == pid_started and record[0] != "Z"


def end_sessions(sessions, waits=((signal.SIGTERM, 2.0), (signal.SIGKILL, 5.0))):
    """Ends every member of the sessions ({sid: leader start}), each signal followed by a
    bounded wait; the members still there at the end."""
    def left():
        return [(pid, sid, start) for sid, start in sessions.items() for pid in members(sid, start)]

    for sig, seconds in waits:
        remaining = left()
        if not remaining:
            break
        for pid, sid, start in remaining:
            signal_member(pid, sid, start, sig)
        deadline = time.monotonic() + seconds
        while left() and time.monotonic() < deadline:
            time.sleep(0.05)
    return [pid for pid, _, _ in left()]


# ---- X servers ---------------------------------------------------------------------------

def x_lock(number):
    return f"/tmp/.X{number}-lock"


def x_socket(number):
    return f"/tmp/.X11-unix/X{number}"


def socket_made(number):
    """What tells display `number`'s socket apart from one made in its place later (an
    inode number is soon given to a new file): 'INODE:CTIME', None when there is none."""
    try:
        made = os.stat(x_socket(number))
    except FileNotFoundError:
        return None
    return f"{made.st_ino}:{made.st_ctime_ns}"


def _listened_on(path):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
        try:
            probe.connect(path)
        except OSError:
            return False
    return True


def x_leftovers(number, pid, made):
    """What display `number` still has of the X server `pid`, whose socket was `made`
    (socket_made): its lock while it names that server, its socket while it is that file
    and no server listens on it. A server that took the number since has a lock and a
    socket of its own."""
    found = []
    try:
        with open(x_lock(number)) as f:
            if f.read().strip() == str(pid):
                found.append(x_lock(number))
    except FileNotFoundError:
        pass
    if made is not None and socket_made(number) == made and not _listened_on(x_socket(number)):
        found.insert(0, x_socket(number))
    return found


def remove_x_leftovers(number, pid, pid_started, made):
    """The lock and the socket of display `number`, when the X server `pid` that made them
    has ended without removing them (killed outright)."""
    if alive(pid, pid_started):
        return
    for path in x_leftovers(number, pid, made):
        with contextlib.suppress(FileNotFoundError):
            os.unlink(path)


# ---- the guard ---------------------------------------------------------------------------

def guard(folder):
    """A process that outlives the test: it reads what the test starts, one a line on its
    standard input (`+ SID START` and `- SID` for a session, `x NUMBER PID START MADE`
    for an X server and its socket, see socket_made), and once that input closes (the test ended, however) ends every member
    still in one of the sessions, removes the lock and socket of a server that ended
    without removing them, and then the scratch `folder` ("" for none).

    It leaves the test's process tree first: its parent prints its pid and exits. ctest
    kills a test that runs past its time together with every descendant, which would
    take a guard that is one along."""
    if os.fork():
        os._exit(0)
    _say(f"{os.getpid()}\n", sys.stdout)
    sessions, servers = {}, {}
    for line in sys.stdin:
        what, *values = line.split()
        if what == "+":
            sessions[int(values[0])] = int(values[1])
        elif what == "-":
            sessions.pop(int(values[0]), None)
        elif what == "x":
            pid, pid_started, made = values[1:]
            servers[int(values[0])] = (int(pid), int(pid_started), None if made == "-" else made)
    end_sessions(sessions)
    for number, (pid, pid_started, made) in servers.items():
        remove_x_leftovers(number, pid, pid_started, made)

    def unremovable(function, path, error):
        _say(f"kelvane guard: cannot remove {path}: {error[1]}\n", sys.stderr)

    if folder and os.path.lexists(folder):
        shutil.rmtree(folder, onerror=unremovable)


def _say(text, stream):
    """Writes to a stream that may have no reader any more (ctest stops reading a test it
    has killed)."""
    with contextlib.suppress(OSError):
        stream.write(text)
        stream.flush()


if __name__ == "__main__":
    if sys.argv[1:2] != ["guard"] or len(sys.argv) != 3:
        print("usage: processes.py guard FOLDER", file=sys.stderr)
        sys.exit(2)
    guard(sys.argv[2])

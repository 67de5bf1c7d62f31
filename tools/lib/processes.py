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
import select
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


def stop_session(sid, leader_started, first=signal.SIGTERM):
    """Ends the session `sid` whose leader started at `leader_started`: `first`, then
    SIGKILL, each followed by a bounded wait. The leader is signalled by its own identity
    too: just started, it may not have made its session yet. True once nothing of it
    runs."""
    def left():
        found = members(sid, leader_started)
        return found if sid in found or not alive(sid, leader_started) else [*found, sid]

    def send(pid, sig):
        if pid == sid:
            signal_process(pid, leader_started, sig)
        else:
            signal_member(pid, sid, leader_started, sig)

    for sig, seconds in ((first, 2.0), (signal.SIGKILL, 5.0)):
        remaining = left()
        if not remaining:
            return True
        for pid in remaining:
            send(pid, sig)
        deadline = time.monotonic() + seconds
        while left() and time.monotonic() < deadline:
            time.sleep(0.05)
    return not left()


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
    for an X server and its socket, see socket_made, `o PID START` for the test's own
    process, `end` once the test is done), and once that input closes, that process has
    ended or it is told `end` (the test ended, however) ends every member still in one of the sessions, removes the lock and socket of a server that ended
    without removing them, and then the scratch `folder` ("" for none).

    It leaves the test's process tree first: its parent prints its pid and exits. ctest
    kills a test that runs past its time together with every descendant, which would
    take a guard that is one along."""
    if os.fork():
        os._exit(0)
    _say(f"{os.getpid()}\n", sys.stdout)
    sessions, servers = {}, {}
    for line in _told_until_owner_ends():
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


def _told_until_owner_ends():
    """The lines of standard input until it closes, until it says `end`, or until the
    process named by an `o PID START` line has ended: a shell's input to the guard is
    also held by what the shell starts, some of which may outlive it."""
    owner, pending, owner_ended = None, b"", False
    try:
        while True:
            # Once the owner has ended, what it told before that is still read.
            watching = owner is not None and not owner_ended
            ready = select.select([0, owner] if watching else [0], [], [], 0 if owner_ended else None)[0]
            if watching and owner in ready:
                owner_ended = True
                continue
            if not ready:
                return
            chunk = os.read(0, 65536)
            if not chunk:
                return
            *lines, pending = (pending + chunk).split(b"\n")
            for line in map(bytes.decode, lines):
                what, *values = line.split() or [""]
                if what == "end":
                    return
                if what == "o":
                    owner = _owner(int(values[0]), int(values[1]))
                    if owner is None:
                        return
                elif what:
                    yield line
    finally:
        if owner is not None:
            os.close(owner)


def _owner(pid, pid_started):
    """A pidfd of the process, readable once it has ended; None when it has ended already."""
    try:
        handle = os.pidfd_open(pid)
    except ProcessLookupError:
        return None
    if started(pid) != pid_started:
        os.close(handle)
        return None
    return handle


def _say(text, stream):
    """Writes to a stream that may have no reader any more (ctest stops reading a test it
    has killed)."""
    with contextlib.suppress(OSError):
        stream.write(text)
        stream.flush()


USAGE = """usage: processes.py guard FOLDER
       processes.py stop SID LEADER-START [SIGNAL]   (status 1: something outlived SIGKILL)"""


def main(argv):
    if argv[:1] == ["guard"] and len(argv) == 2:
        guard(argv[1])
        return 0
    if argv[:1] == ["stop"] and len(argv) in (3, 4) and all(value.isdigit() for value in argv[1:3]):
        try:
            first = signal.Signals[f"SIG{argv[3]}" if len(argv) == 4 else "SIGTERM"]
        except KeyError:
            print(f"processes.py: no signal {argv[3]}", file=sys.stderr)
            return 2
        return 0 if stop_session(int(argv[1]), int(argv[2]), first) else 1
    print(USAGE, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

"""What the soak, storm and window-fault tests share, on top of runs.py: the program's
resident memory, how close a picture is to the default view (its box score), and the
program's end or life judged with the whole of its stderr for the log when it fails.
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import runs  # noqa: E402  (first: it ends the test as Broken when a library does not load)
import picture  # noqa: E402
from runs import Fault  # noqa: E402

# Frames of the default view score 48 to 98 (picture.box_score), a misplaced box 0 to 35.
MIN_BOX_SCORE = 42
# Grabs of a moving picture taken this far apart, so that bodies in front of the box's
# edges in one have moved on in the next.
SCORE_TRIES, SCORE_APART = 5, 0.4


def status_fields(pid, names):
    """The named fields of /proc/PID/status in KiB, or None once the process is gone."""
    try:
        with open(f"/proc/{pid}/status") as f:
            lines = f.read().splitlines()
    except (FileNotFoundError, ProcessLookupError):
        return None
    found = {}
    for line in lines:
        key, _, value = line.partition(":")
        if key in names:
            found[key] = int(value.split()[0])
    if "VmRSS" not in found:   # a zombie has no memory
        return None
    return [found.get(name, 0) for name in names]


def rss_kib(pid):
    """Resident memory in KiB, or None once the process is gone."""
    fields = status_fields(pid, ("VmRSS",))
    return fields and fields[0]


def rss_parts_kib(pid):
    """(total, anonymous, file-backed, shared) resident KiB, or None once it is gone."""
    return status_fields(pid, ("VmRSS", "RssAnon", "RssFile", "RssShmem"))


def window_box_score(session, frame, what):
    """picture.box_score of a frame that is a picture of the window (judged so first: one
    that cannot be fails the check)."""
    return picture.box_score(runs.judge(session, picture.window_frame, frame, what=what))


def score_until(k, holds, what):
    """Once the animation has drawn two frames since the last keys (which shows they were
    read, and that it still runs): up to SCORE_TRIES grabs until one's box score holds.
    Returns that score and frame, or the last ones."""
    k.window.moving(what)
    for i in range(SCORE_TRIES):
        if i:
            time.sleep(SCORE_APART)   # apart on purpose: see SCORE_APART
        frame = k.window.grab()
        score = window_box_score(k.session, frame, what)
        if holds(score):
            break
    return score, frame


def expect_default(k, what):
    """The box where the default view puts it; returns the score."""
    score, frame = score_until(k, lambda s: s >= MIN_BOX_SCORE, what)
    if score < MIN_BOX_SCORE:
        raise k.session.failed(f"{what}: the box is not where the default view puts it (box score {score}, "
                               f"at least {MIN_BOX_SCORE} expected)", last=frame)
    return score


def ended_with(k, want, what, seconds):
    """Waits for the program's end and fails, its stderr written out whole, unless its
    status is `want`."""
    status = k.program.wait(seconds)
    if status != want:
        sys.stderr.write(k.program.stderr())
        raise Fault(f"{what} ended the {k.program.name} with status {status}, not {want}")


def expect_alive(k, what):
    """The program still runs; when it does not, its stderr is written out whole."""
    if not k.program.alive():
        sys.stderr.write(k.program.stderr())
        raise Fault(f"the {k.program.name} died {what} (status {k.program.status})")


def kelvane(session, binary_var="KELVANE_BIN", name="kelvane", env=None):
    return runs.Kelvane(session, env=env, binary=runs.env_path(binary_var), name=name)

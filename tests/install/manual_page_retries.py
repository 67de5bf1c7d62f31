#!/usr/bin/python3
"""The manual page test's run under indirect GLX forgives only what it should: a crash of
the program that the kernel's log places in the GL libraries, before the window appears
or in place of the status of 'q', at most twice and each time said; a third one, a crash
in other code, a crash of another process or any other status fails it. A segfault the
kernel's log has no line for (the kernel drops lines past its rate limit) is neither
forgiven nor counted: that run is made again once the limit's span has passed, said, and
one that never gets a line ends the test as Broken. The real program runs on a real
server with indirect GLX, made to fail by a preloaded library (indirect_fault.cpp).
Usage: manual_page_retries.py (with KELVANE_BIN and KELVANE_INDIRECT_FAULT, the library)"""
import contextlib
import io
import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import runs  # noqa: E402  (first: it ends the test as Broken when a library does not load)
import manual_page  # noqa: E402
from runs import Broken, Fault  # noqa: E402

# The library's crashes read address 0x40; Mesa's own (see manual_page.py) go through 0.
GL_CRASH = r"segfault at 40 .* in libGLX_mesa[.]so"
OWN_CRASH = r"segfault at 40 .* in libinstall_indirect_fault[.]so"
MESA_OWN = r"segfault at 0 .* in (libGLX_mesa|libGL|libglapi|libGLdispatch|libgallium|[a-z0-9_]+_dri)[.]so"
RETRIED = "; retried"
RUN_AGAIN = re.compile(r"and the kernel's log has no line for it .*; run again in \d+ s$")
# Runs of a case, while Mesa's own crash comes into it or the kernel drops one of its
# lines.
CASE_RUNS = 5
# Runs of a segfault without a line made again by the check: one, so that the case whose
# lines never come takes one span of the kernel's limit.
UNPLACED_RUNS = 1

# fault the library makes | segfaults with a kernel line it makes | retries said | runs
# made again for a segfault without a line | how the check ends: None (passes) or its
# message ("Broken: ..." where it cannot judge). In this order the waits of the cases run
# again leave the pace none to add.
CASES = (
    ("none", 0, 0, 0, None),
    ("gl-start:1", 1, 1, 0, None),
    # Mesa's client asking for more than a run may map crashes instead of taking it.
    ("huge-start:1", 1, 1, 0, None),
    # A crash in the GL libraries of another process is not the program's, and the
    # program's own SIGSEGV, which has no line, is never placed.
    ("foreign-quit", 1 + UNPLACED_RUNS, 0, UNPLACED_RUNS,
     r"^Broken: -indirect ended by SIGSEGV with its window up in 2 runs, .* had a line for none"),
    # As a crash looks whose line the kernel dropped: run again, and not counted.
    ("signal-start:1", 0, 0, 1, None),
    ("gl-quit:3", 3, 2, 0, rf"status 139 after 'q' \(.*{GL_CRASH}"),
    ("own-quit", 1, 0, 0, rf"status 139 after 'q' \(.*{OWN_CRASH}"),
    ("status-quit", 0, 0, 0, r"status 3 after 'q'$"),
)


class Pace:
    """Keeps this test's own segfaults to half of what the kernel prints in one span of
    its limit, so that the test never reaches the limit by itself and leaves room for the
    lines of every other process on the machine."""

    def __init__(self):
        self.seconds, lines = manual_page.rate_limit()
        self.most = max(1, lines // 2)
        self.made = []

    def room_for(self, segfaults, what):
        while True:
            # A span longer than the kernel's by its tick.
            recent = [at for at in self.made if time.monotonic() - at < self.seconds + 0.5]
            if not recent or len(recent) + segfaults <= self.most:
                return
            print(f"{what}: {len(recent)} segfaults in the last {self.seconds} s; waiting before "
                  f"{segfaults} more")
            # What is awaited is a span of time: until the oldest leaves the kernel's span.
            time.sleep(max(0.0, recent[0] + self.seconds + 0.5 - time.monotonic()))

    def record(self, segfaults):
        self.made += [time.monotonic()] * segfaults


def fault_library():
    library = os.environ.get("KELVANE_INDIRECT_FAULT", "")
    if not os.path.isfile(library):
        raise Broken("KELVANE_INDIRECT_FAULT names no library")
    return library


def one(s, fault, library):
    """What the check said of the program failing as `fault` says: the retries it printed,
    the runs it made again for a segfault without a line, its fault's message ("Broken: "
    and the message where it could not judge; None when it passed) and the pids of the
    processes that crashed as planted."""
    count, crashes = os.path.join(s.folder, f"runs-{fault}"), os.path.join(s.folder, f"crashes-{fault}")
    for path in (count, crashes):   # each run of the case starts again
        with contextlib.suppress(FileNotFoundError):
            os.remove(path)
    env = {"LD_PRELOAD": library, "KELVANE_INDIRECT_FAULT": fault, "KELVANE_INDIRECT_FAULT_COUNT": count,
           "KELVANE_INDIRECT_FAULT_CRASHES": crashes}
    said = io.StringIO()
    failed = None
    with contextlib.redirect_stdout(said):
        try:
            manual_page.indirect_glx(s, env, unplaced_runs=UNPLACED_RUNS)
        except Fault as fault_seen:
            failed = str(fault_seen)
        except Broken as broken:
            failed = f"Broken: {broken}"
    lines = said.getvalue().splitlines()
    try:
        with open(crashes) as file:
            pids = file.read().split()
    except FileNotFoundError:
        pids = []
    return ([line for line in lines if line.endswith(RETRIED)], [line for line in lines if RUN_AGAIN.search(line)],
            failed, pids)


def run_case(s, pace, fault, crashes, want_again, library):
    """The case run until neither Mesa's own crash nor a line the kernel dropped came into
    it: its retries said, runs made again and failure."""
    for turn in range(1, CASE_RUNS + 1):
        pace.room_for(crashes, fault)
        mark = manual_page.kernel_mark()
        retries, again, failed, pids = one(s, fault, library)
        after = manual_page.kernel_log_since(mark)
        own = [line for line in [*retries, failed or ""] if re.search(MESA_OWN, line)]
        pace.record(len(pids) + len(own))
        # Only this test's processes: other runs of it on the machine plant the same lines.
        placed = [pid for pid in pids if any(re.search(rf"\[{pid}\]: segfault at 40 ", line) for line in after)]
        if own:
            print(f"{fault}: Mesa's own crash came in ({own[0]}); the case runs again")
        elif len(placed) < len(pids) or len(again) > want_again:
            # The kernel dropped a line of the case's (or of Mesa's own crash, whose run
            # was then made again): nothing can be judged of it.
            print(f"{fault}: the kernel's log has a line for {len(placed)} of the {len(pids)} segfaults "
                  f"and {len(again)} runs were made again for one without, {want_again} planted; after "
                  f"{pace.seconds} s the case runs again")
            manual_page.wait_out_rate_limit(turn)
        elif len(pids) < crashes:
            # (More where a run was made again for a line the kernel dropped; fewer where
            # Mesa's own crash took an attempt, which runs the case again above.)
            raise Broken(f"{fault}: {len(pids)} processes crashed as planted, not {crashes}")
        else:
            return retries, again, failed
    raise Broken(f"{fault}: Mesa's own crash or a line the kernel dropped came into {CASE_RUNS} runs of the case")


def test(s):
    library = fault_library()
    if s.launcher():
        raise Broken("the indirect GLX run is not checked behind a launcher (KELVANE_LAUNCHER)")
    if not manual_page.kernel_log():
        raise Broken("the kernel's log cannot be read (dmesg), so no crash can be placed")
    pace = Pace()
    wrong = []
    for fault, crashes, want_retries, want_again, want_failure in CASES:
        retries, again, failed = run_case(s, pace, fault, crashes, want_again, library)
        if failed and failed.startswith("Broken: ") and not (want_failure or "").startswith("^Broken: "):
            raise Broken(f"{fault}: {failed}")
        for line in retries + again:
            print(f"{fault}: {line}")
        if len(retries) != want_retries or not all(re.search(GL_CRASH, line) for line in retries):
            wrong.append(f"{fault}: {len(retries)} retries said, expected {want_retries} of a crash in "
                         f"libGLX_mesa: {retries}")
        if len(again) != want_again:
            wrong.append(f"{fault}: {len(again)} runs made again for a segfault without a line, expected "
                         f"{want_again}: {again}")
        if want_failure is None and failed is not None:
            wrong.append(f"{fault}: failed, expected to pass: {failed}")
        if want_failure is not None and (failed is None or not re.search(want_failure, failed)):
            wrong.append(f"{fault}: {'passed' if failed is None else failed}, expected a failure "
                         f"matching '{want_failure}'")
    if wrong:
        raise Fault("the indirect GLX run judged the program wrongly:\n  " + "\n  ".join(wrong))
    print(f"manual page retries: {len(CASES)} cases judged as they should be")


runs.main(test)

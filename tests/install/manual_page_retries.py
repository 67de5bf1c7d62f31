#!/usr/bin/python3
"""The manual page test's run under indirect GLX forgives only what it should: a crash of
the program that the kernel's log places in the GL libraries, before the window appears
or in place of the status of 'q', at most twice and each time said; a third one, a crash
in other code, a crash of another process or any other status fails it. The real program runs on a real server with
indirect GLX, made to fail by a preloaded library (indirect_fault.cpp).
Usage: manual_page_retries.py (with KELVANE_BIN and KELVANE_INDIRECT_FAULT, the library)"""
import contextlib
import io
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import runs  # noqa: E402  (first: it ends the test as Broken when a library does not load)
import manual_page  # noqa: E402
from runs import Broken, Fault  # noqa: E402

# The library's crashes read address 0x40; Mesa's own (see manual_page.py) go through 0.
GL_CRASH = r"segfault at 40 .* in libGLX_mesa[.]so"
OWN_CRASH = r"segfault at 40 .* in libinstall_indirect_fault[.]so"
MESA_OWN = r"segfault at 0 .* in (libGLX_mesa|libGL|libglapi|libGLdispatch|libgallium|[a-z0-9_]+_dri)[.]so"
CASE_RUNS = 3   # runs of a case, while Mesa's own crash comes into it

# fault the library makes | segfaults it makes | retries said | how the check ends: None
# (passes) or its message
CASES = (
    ("none", 0, 0, None),
    ("gl-start:1", 1, 1, None),
    ("gl-quit:3", 3, 2, rf"status 139 after 'q' \(.*{GL_CRASH}"),
    # Mesa's client asking for more than a run may map crashes instead of taking it.
    ("huge-start:1", 1, 1, None),
    ("own-quit", 1, 0, rf"status 139 after 'q' \(.*{OWN_CRASH}"),
    # A crash in the GL libraries of another process is not the program's.
    ("foreign-quit", 1, 0, r"status 139 after 'q'$"),
    ("status-quit", 0, 0, r"status 3 after 'q'$"),
)


def fault_library():
    library = os.environ.get("KELVANE_INDIRECT_FAULT", "")
    if not os.path.isfile(library):
        raise Broken("KELVANE_INDIRECT_FAULT names no library")
    return library


def one(s, fault, library):
    """What the check said of the program failing as `fault` says: the retries it printed,
    and its fault's message (None when it passed)."""
    count = os.path.join(s.folder, f"runs-{fault}")
    env = {"LD_PRELOAD": library, "KELVANE_INDIRECT_FAULT": fault, "KELVANE_INDIRECT_FAULT_COUNT": count}
    said = io.StringIO()
    failed = None
    with contextlib.redirect_stdout(said):
        try:
            manual_page.indirect_glx(s, env)
        except Fault as fault_seen:
            failed = str(fault_seen)
    retries = [line for line in said.getvalue().splitlines() if line.endswith("; retried")]
    return retries, failed


def test(s):
    library = fault_library()
    if s.launcher():
        raise Broken("the indirect GLX run is not checked behind a launcher (KELVANE_LAUNCHER)")
    if not manual_page.kernel_log():
        raise Broken("the kernel's log cannot be read (dmesg), so no crash can be placed")
    wrong = []
    for fault, crashes, want_retries, want_failure in CASES:
        # The program crashes by itself too under indirect GLX, now and then: a case
        # where it did says nothing of the judging, and runs again.
        for _ in range(CASE_RUNS):
            mark = manual_page.kernel_mark()
            retries, failed = one(s, fault, library)
            own = [line for line in [*retries, failed or ""] if re.search(MESA_OWN, line)]
            if not own:
                break
            print(f"{fault}: Mesa's own crash came in ({own[0]}); the case runs again")
        else:
            raise Broken(f"{fault}: Mesa's own crash came into {CASE_RUNS} runs of the case")
        placed = [line for line in manual_page.kernel_log_since(mark) if re.search(r"\]: segfault at 40 ", line)]
        if len(placed) < crashes:
            raise Broken(f"{fault}: the kernel has a line for {len(placed)} of the {crashes} segfaults; it prints "
                         "at most 10 in 5 s (printk's rate limit), so run this again on its own")
        for line in retries:
            print(f"{fault}: {line}")
        if len(retries) != want_retries or not all(re.search(GL_CRASH, line) for line in retries):
            wrong.append(f"{fault}: {len(retries)} retries said, expected {want_retries} of a crash in "
                         f"libGLX_mesa: {retries}")
        if want_failure is None and failed is not None:
            wrong.append(f"{fault}: failed, expected to pass: {failed}")
        if want_failure is not None and (failed is None or not re.search(want_failure, failed)):
            wrong.append(f"{fault}: {'passed' if failed is None else failed}, expected a failure "
                         f"matching '{want_failure}'")
    if wrong:
        raise Fault("the indirect GLX run judged the program wrongly:\n  " + "\n  ".join(wrong))
    print(f"manual page retries: {len(CASES)} cases judged as they should be")


runs.main(test)

#!/usr/bin/python3
"""The sanitizer report check (tests/sanitized.sh) sets aside the unloaded GL driver's leak
reports and nothing else. A fixture with known leaks shows both sides: leaks allocated
through our code fail the run, also when the driver's reports are there too, and a run
whose only leaks are the driver's passes with the program's own exit status. Then the
real program, after animating (bodies created and destroyed), pausing, drawing single
frames, running again and ending with 'q': no leak of ours, the bodies still in the
field included, and 255. Runs in the sanitized tree, on an X server of its own.
"""
import os
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, "..", "lib")]
import runs  # noqa: E402
import soaklib  # noqa: E402
from runs import Fault  # noqa: E402

# mode, status the check must give, what its report must contain
CASES = (
    ("clean", 3, None),
    ("driver", 255, r"set aside [1-9][0-9]* leak report"),
    ("ours", 86, r"leak_fixture\.cpp"),
    ("both", 86, r"leak_fixture\.cpp"),
    ("ours-x", 86, r"leak_fixture\.cpp"),
    ("ub", 86, r"runtime error: .* is outside the range of representable values"),
    ("overflow", 86, r"heap-buffer-overflow"),
)
SET_ASIDE = r"set aside [1-9][0-9]* leak report"
ANIMATED = 3   # seconds of animation before the pause: bodies are created and destroyed


def fixture_case(s, sanitized, fixture, mode, want, pattern):
    """Returns what failed, or None."""
    run = s.start([sanitized, fixture, mode], name=f"fixture-{mode}", launcher=False)
    got = run.wait(60)
    err = run.stderr()
    if got != want:
        sys.stderr.write(err)
        return f"fixture '{mode}': status {got}, expected {want}"
    if pattern and not re.search(pattern, err):
        sys.stderr.write(err)
        return f"fixture '{mode}': the report does not mention /{pattern}/"
    # The clean run must not claim to have set anything aside.
    if mode == "clean" and "set aside" in err:
        sys.stderr.write(err)
        return "a clean run reported driver leaks"
    print(f"ok: fixture '{mode}' -> status {got}")
    return None


def real_program(s, sanitized):
    """Returns what failed, or None."""
    os.environ["KELVANE_LAUNCHER"] = sanitized
    k = soaklib.kelvane(s)
    k.window.moving("the program does not animate")
    time.sleep(ANIMATED)   # on purpose: a field that has lived a while is what leaks, if anything
    paused = k.pause_and_settle()
    k.window.keys("space", "space", "space")
    k.step(paused, "space while paused drew no frame")
    k.window.keys("a")
    k.window.moving("'a' did not resume the animation")
    k.window.keys("q", confirm=False)   # the window may be gone before the release
    status = k.program.wait(30)
    err = k.program.stderr()
    if status != 255:
        sys.stderr.write(err)
        return f"the program ended with status {status} after 'q', expected 255"
    found = re.search(r"set aside [0-9]*", err)
    if not re.search(SET_ASIDE, err):
        # The driver always leaves reports; without them LeakSanitizer did not run at all.
        sys.stderr.write(err)
        return "no leak check ran at the program's exit"
    print(f"ok: the program ended with 255 and no leak of ours ({found.group(0)} from the driver)")
    return None


def test(s):
    sanitized = runs.env_path("KELVANE_SANITIZED")
    fixture = runs.env_path("KELVANE_LEAK_FIXTURE")
    s.xvfb()
    failures = [f for f in [fixture_case(s, sanitized, fixture, *case) for case in CASES] +
                [real_program(s, sanitized)] if f]
    for failure in failures:
        print(f"FAIL: {failure}", file=sys.stderr)
    if failures:
        raise Fault(f"{len(failures)} case(s) failed: {'; '.join(failures)}")
    print("sanitizer report check: all cases passed")


runs.main(test)

#!/usr/bin/python3
"""The window-driving tests fail for the right reason when what they rely on breaks, and
say what broke: each case runs a real end-to-end test with one fault injected into the
driver, the picture checks, the program or the tools (inject.py) and expects its status,
1 when the program failed a check and 3 when a tool broke (never the one for the other),
and the words a reader needs. However a case ends, nothing it started is left: no process
of its sessions, not its guard, not its scratch folder.

Runs with the end-to-end tests' environment (KELVANE_BIN, KELVANE_LAUNCHER,
KELVANE_LATIN1_KEYS).

Usage: injected_faults.py [FAULT...]   (the cases of the faults named; all by default)"""
import collections
import os
import re
import shlex
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True   # no cache folder in the source tree
import leftovers  # noqa: E402

# A launcher that keeps the program as its child and ends a second after it, as the
# sanitizer check does while it reads the program's reports.
SLOW_LAUNCHER = shlex.join(["sh", "-c", '"$@"; status=$?; sleep 1; exit $status', "launcher"])
CASE_SECONDS = 150
STOP_SECONDS = 20

# fault (inject.py) | environment of the test | test (tests/e2e; FOLDER/NAME: in tests/) | status | what it must
# say (a regular expression over its output, by line) | why that status
Case = collections.namedtuple("Case", "fault env test status said why")
A_WINDOW = r"window 0x[0-9a-f]+"
E2E_TESTS = ("window", "projection", "pause_step", "ignored_input", "bodies", "same_bodies", "resize",
             "zoom_storm", "key_codes")

CASES = [
    Case("none", {}, "pause_step", 0, r"^pause_step: ok$",
         "the control: with nothing injected the test passes"),
    Case("old-tools-broken", {}, "pause_step", 0, r"^pause_step: ok$",
         "the driver asks the X server itself: xdotool, import, xwininfo, xprop, xev, compare, convert "
         "may all fail"),
    Case("folder-gone:2", {}, "pause_step", 0, r"^pause_step: ok$",
         "the session stops what it started from what it holds in memory, not from its folder"),
    Case("x-dies:3", {}, "pause_step", 3, r"^BROKEN: the X connection to :\d+ was lost",
         "the X server is a tool: its death mid-test says nothing about the program"),
    Case("x-hangs", {"KELVANE_X_ANSWER_SECONDS": "3"}, "window", 3,
         r"^BROKEN: the X server on :\d+ did not answer a request within 3 s; the connection was cut",
         "a window search that never returns is a tool hanging, and bounded"),
    Case("xvfb-fails", {}, "window", 3,
         r"^BROKEN: Xvfb did not start \(\(EE\) Fatal server error: \(EE\) simulated: no screens found\)",
         "no display, nothing learnt about the program"),
    Case("xvfb-hangs", {"KELVANE_XVFB_READY_SECONDS": "3"}, "window", 3,
         r"^BROKEN: Xvfb did not become ready within 3 s",
         "the same, and bounded"),
    Case("none", {"KELVANE_BIN": "/bin/false"}, "window", 1,
         r"^FAIL: kelvane ended \(status 1\) before its window appeared",
         "a program that ends at its start failed"),
    Case("program-dies:3", {"KELVANE_LAUNCHER": SLOW_LAUNCHER}, "pause_step", 1,
         r"^FAIL: kelvane ended \(status 137\)",
         "the program's end mid-test is its own, also when its window goes before its launcher ends"),
    # The program's death met at other moments, in other tests: each is its end, said.
    Case("program-dies-at-keys", {}, "pause_step", 1, r"^FAIL: kelvane ended \(status 137\)$",
         "a key sent just after the program died finds its window gone: the program's end, not an X error"),
    Case("program-dies-at-focus", {}, "window", 1, r"^FAIL: kelvane ended \(status 137\)$",
         "the same for the focus given to the window just found"),
    Case("program-dies-at-resize", {}, "resize", 1, r"^FAIL: (at \d+ x \d+: the program|kelvane) ended \(status 137\)$",
         "the same for a resize (met by the resize, or by the test's look at the program after it)"),
    Case("program-stays", {}, "soak/window_faults", 1,
         r"^FAIL: 1 case\(s\) failed: window-destroyed \(paused: no\): still running after \d+ ms, expected 1$",
         "a program that outlives its destroyed window failed, though its ender can no longer reach it"),
    Case("fails-window-gone:2", {}, "pause_step", 1, r"^FAIL: injected: a check of the test's own failed$",
         "a test's own failure stands whatever its cleanup meets (an ender whose window is gone)"),
    Case("x-stops-at-start", {"KELVANE_X_ANSWER_SECONDS": "3"}, "window", 3,
         r"^BROKEN: the X server on :\d+ did not answer a request within 3 s; the connection was cut",
         "an Xvfb that stops once it has said its display: the connection's opening is bounded too"),
    Case("signalled-mid-request:3", {}, "pause_step", 143, r"^pause_step: stopped by SIGTERM$",
         "a signal while a grab awaits the server stops the test in order, the connection given up"),
    Case("grab-black", {}, "window", 1,
         r"^FAIL: the program drew no frame \(not within 10 s; the window is all black\)",
         "a grab is the server's own copy of the window: black where a drawing is due is what the program shows"),
    Case("grab-flat", {}, "window", 1,
         r"^FAIL: the program drew no frame: the picture: not a picture of the window: "
         r"100\.0% of it is one lit colour",
         "the same for one flat colour (a program that fills its window so), at once: no later grab is drawn"),
    Case("grab-noise", {}, "window", 1,
         r"^FAIL: the program drew no frame: the picture: not a picture of the window: "
         r"only [0-9.]+% of its pixels equal their neighbour \(noise",
         "the same for noise (a program that shows a buffer it never drew)"),
    Case("grab-noise", {}, "install/run_command", 1,
         r"^FAIL: the program drew no frame: the picture: not a picture of the window: only [0-9.]+% of its pixels",
         "the run command's window is judged as drawn by the same wait: noise is not drawn"),
    Case("grab-noise", {}, "pause_step", 1,
         r"^FAIL: the animation does not run at start: the picture did not change: the picture before: not a "
         r"picture of the window: only [0-9.]+%",
         "noise is no change: the animation is not seen to run"),
    Case("own-grab-smaller", {}, "pause_step", 1,
         r"^FAIL: 'a' did not freeze the picture: the first picture is 640x480, the second picture 640x479: "
         "pictures of two sizes cannot be compared",
         "two pictures of two sizes are not the same picture: a failed check naming both, not a traceback"),
    Case("own-grab-flat", {}, "pause_step", 1,
         r"^FAIL: 'a' did not freeze the picture: the second picture: not a picture of the window: "
         r"100\.0% of it is one lit colour",
         "the same where two pictures are compared: what cannot be compared is what the window shows"),
    Case("grab-size:2", {}, "pause_step", 3,
         rf"^BROKEN: a grab of {A_WINDOW} \(640x480\) came back with 1226240 bytes at depth 24, not 1228800 at 24",
         "the driver knows the size it asked for: another is the server's or the driver's"),
    Case("key-dropped:2", {}, "ignored_input", 3,
         rf"^BROKEN: {A_WINDOW} received 0 key presses, 34 were sent \(A Q x .* 0xff\); "
         "lost between XTEST and the window, not by the program",
         "keys are seen arriving through the driver's own selection on the window, which the program "
         "cannot change"),
    Case("key-swapped", {}, "pause_step", 3,
         rf"^BROKEN: {A_WINDOW} received other keys than were sent \(a\): a got 0x73; lost between XTEST",
         "the same for a key that arrives as another"),
    Case("shift-held", {}, "pause_step", 3,
         rf"^BROKEN: {A_WINDOW} received other keys than were sent \(a\): a got 0x41; lost between XTEST",
         "a key is confirmed by what the window received, modifiers included: 'A' is not 'a'"),
    # The program's own faults, preloaded: each check that should catch one fails.
    Case("quits-with-0", {}, "window", 1, r"^FAIL: 'q' should end the program with status 255, got: 0",
         "'q' ends the program with 255, and nothing else passes"),
    Case("speaks", {}, "window", 1, r"^FAIL: the program wrote to stderr: kelvane: a word on standard error",
         "the program has no messages, in every tree (behind the sanitizer check too)"),
    Case("misplaced", {}, "window", 1, r"^FAIL: window x: 120, want 100",
         "the window is where the program asks for it"),
    Case("check-raises", {}, "pause_step", 3,
         r"^BROKEN: pause_step could not run to its end:$(.|\n)*^ZeroDivisionError: injected: picture\.differ broke",
         "a check with a bug of its own gives no answer about the program"),
    # Every end-to-end test: each must load the driver before anything that needs these.
    *(Case("no-numpy", {}, test, 3,
           r"^BROKEN: the window driver cannot load its libraries \(import of numpy halted",
           "a library that does not load is no failed check, though Python ends such a start with 1")
      for test in E2E_TESTS),
    *(Case("no-pil", {}, test, 3,
           r"^BROKEN: the picture checks cannot load: cannot load the imaging libraries \(import of PIL halted",
           "the same for the picture checks' library")
      for test in E2E_TESTS),
    Case("exits:0", {}, "pause_step", 3,
         r"^BROKEN: pause_step ended before its end, by sys\.exit\(0\): what came after was never checked",
         "a test that ends itself early checked nothing after that: never a pass"),
    Case("skips", {}, "pause_step", 3,
         r"^BROKEN: pause_step could not run to its end:$(.|\n)*^unittest\.case\.SkipTest: injected",
         "a test that skips itself fails the run, as a skipped ctest test does"),
]


def run_case(case, work):
    """The status and the output of the test run with the fault, and what it left."""
    process = leftovers.start(case.fault, case.test, work, case.env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True)
    try:
        said, _ = process.communicate(timeout=CASE_SECONDS)
    except subprocess.TimeoutExpired:
        # In order first, so that the test and inject.py remove what they made.
        process.terminate()
        try:
            said, _ = process.communicate(timeout=STOP_SECONDS)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            said, _ = process.communicate()
        said += f"\n(ended by the harness after {CASE_SECONDS} s)"
    return process.returncode, said, leftovers.left_behind(work)


def judged(case, status, said, left):
    """What is wrong with how a case ended, or None."""
    if status != case.status:
        return f"status {status}, expected {case.status}"
    if not re.search(case.said, said, re.MULTILINE):
        return f"no /{case.said}/ in what it said"
    if left:
        return f"left behind: {', '.join(left)}"
    return None


def main(faults):
    """Every case, or those of the faults named."""
    cases = [case for case in CASES if not faults or case.fault.partition(":")[0] in faults]
    if not cases:
        print(f"no case has a fault of {' '.join(faults)}", file=sys.stderr)
        return 2
    failures = 0
    with tempfile.TemporaryDirectory(prefix="kelvane-injected-faults.") as scratch:
        for number, case in enumerate(cases):
            work = os.path.join(scratch, str(number))
            os.mkdir(work)
            started = time.monotonic()
            status, said, left = run_case(case, work)
            took = time.monotonic() - started
            env = "".join(f" {k}={v}" for k, v in case.env.items())
            name = f"{case.fault}{env} | {case.test}"
            wrong = judged(case, status, said, left)
            if wrong:
                failures += 1
                print(f"FAIL: {name}: {wrong} ({took:.1f} s):\n{said}", file=sys.stderr)
            else:
                line = re.search(case.said, said, re.MULTILINE).group(0).splitlines()[0]
                print(f"ok: {name} -> {status} in {took:.1f} s, nothing left: {line}")
    return leftovers.verdict("injected faults", failures, len(cases))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

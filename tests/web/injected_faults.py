#!/usr/bin/python3
"""The page's tests catch the faults of a web layer they exist for: each case runs a real
test of this folder with one fault planted in the page before it loads (webruns.FAULTS:
keys mapped from key codes, the exit status as emscripten has it, the frame's size never
reaching the reshape, the animation frames lost, a step taken before the first frame) and
expects it to fail its check (status 1) saying what broke (each test passes without a
fault as a test of its own).

Usage: injected_faults.py [FAULT...]   (the cases of the faults named; all by default)"""
import collections
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CASE_SECONDS = 200

# fault | test | status | what it must say (a regular expression over its output)
Case = collections.namedtuple("Case", "fault test status said")
CASES = [
    # 'Q' read by its key code is 'q': the program ends among the keys it should ignore.
    Case("key_codes", "ignored_input", 1,
         r"^FAIL: (ignored input changed the picture|after the ignored input: the page says 'kelvane ended)"),
    Case("exit_status", "page", 1, r"^FAIL: the page says 'kelvane ended with status -1\."),
    Case("reshape_dropped", "resize", 1, r"^FAIL: the canvas is \(640, 480\) \d+ s after its frame became 640x1"),
    Case("frames_dropped", "pause_step", 1, r"^FAIL: the animation does not run at start"),
    Case("first_step_taken", "first_frame", 1, r"^FAIL: the page's first frame is not the desktop's"),
]


def run(case):
    # Each fault shows within seconds: its test's waits need not hold out for a loaded machine.
    env = dict(os.environ, KELVANE_WEB_INJECT=case.fault, KELVANE_WEB_WAIT_SECONDS="6")
    try:
        done = subprocess.run(["/usr/bin/python3", "-B", os.path.join(HERE, f"{case.test}.py")], env=env,
                              capture_output=True, text=True, timeout=CASE_SECONDS, check=False)
    except subprocess.TimeoutExpired:
        return f"did not end within {CASE_SECONDS} s"
    said = done.stdout + done.stderr
    if done.returncode != case.status:
        return f"ended with {done.returncode}, want {case.status}:\n{said}"
    if not re.search(case.said, said, re.MULTILINE):
        return f"did not say /{case.said}/:\n{said}"
    return None


def main():
    wanted = sys.argv[1:]
    failed = 0
    for case in CASES:
        if wanted and case.fault not in wanted:
            continue
        problem = run(case)
        name = f"{case.fault or 'no fault'} in {case.test}"
        print(f"{name}: {'caught' if case.status else 'passes'}" if problem is None else f"FAIL: {name} {problem}")
        failed |= problem is not None
    sys.exit(1 if failed else 0)


main()

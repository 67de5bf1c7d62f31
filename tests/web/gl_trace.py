#!/usr/bin/python3
"""The web build makes the native build's GL calls, byte for byte: one fixed run of the
program (gl_scenario.cpp: a scripted clock, keys, reshapes) traced in front of every GL,
GLU and GLUT call, natively on Mesa and freeglut under Xvfb, as WebAssembly under node
(calls only noted) and inside Chromium (calls made, on our GL layer over WebGL). The
three traces must be the same bytes; a trace that holds too few frames proves nothing
and fails too."""
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "lib"))
import runs  # noqa: E402  (first: it ends the test as Broken when a library does not load)
import webdriver  # noqa: E402
import xdriver  # noqa: E402
from runs import Fault  # noqa: E402

# What a whole trace of the scenario holds at least: its frames (one buffer swap each,
# none while paused) and every kind of body drawn.
MIN_SWAPS = 280
SCENARIO_SECONDS = 120


def run(s, name, argv, env=None):
    """A command's standard output once it has ended with status 0."""
    program = s.start(argv, name=name, env=env, launcher=False)
    status = program.wait(SCENARIO_SECONDS)
    if status != 0:
        raise Fault(f"the {name} scenario ended with status {status}{program.last_words()}")
    with open(program.out_path, "rb") as out:
        return out.read()


def native_trace(s):
    s.xvfb()
    return run(s, "native", [runs.env_path("KELVANE_NATIVE_SCENARIO")])


def node_trace(s):
    scenario = os.path.join(runs.env_path("KELVANE_WEB_SCENARIO"), "gl_scenario.js")
    return run(s, "node", [runs.env_path("KELVANE_NODE"), "--no-experimental-fetch", scenario, "--no-gl"])


def browser_trace(s):
    url = webdriver.serve(s, runs.env_path("KELVANE_WEB_SCENARIO"))
    browser = webdriver.Browser(s)
    driver = browser.driver
    driver.get(url)
    deadline = time.monotonic() + SCENARIO_SECONDS
    while (status := driver.execute_script("return window.scenarioStatus;")) is None:
        if time.monotonic() > deadline:
            raise Fault(f"the scenario did not end in the browser within {SCENARIO_SECONDS} s")
        time.sleep(0.1)
    errors = driver.execute_script("return errors.join('\\n');")
    if status != 0:
        raise Fault(f"the scenario ended with {status!r} in the browser; it wrote: {errors}")
    return driver.execute_script("return traced.join('\\n') + '\\n';").encode()


def expect_whole(trace, name):
    swaps = trace.count(b"\nglutSwapBuffers()\n")
    shapes = {line.split(b"(")[0] for line in trace.splitlines() if line.startswith((b"glutSolid", b"glutWire"))}
    if swaps < MIN_SWAPS or len(shapes) < 10:
        raise Fault(f"the {name} trace holds {swaps} frames and {len(shapes)} kinds of shape, not a whole run "
                    f"(at least {MIN_SWAPS} frames and 10 kinds)")


def expect_same_trace(reference, trace, name):
    if trace == reference:
        return
    ours, theirs = reference.splitlines(), trace.splitlines()
    for number, (a, b) in enumerate(zip(ours, theirs), 1):
        if a != b:
            raise Fault(f"the {name} trace differs from the native one at line {number}: native {a.decode()!r}, "
                        f"{name} {b.decode()!r}")
    raise Fault(f"the {name} trace has {len(theirs)} lines, the native one {len(ours)} "
                f"({len(trace)} and {len(reference)} bytes)")


def test(s):
    where = sys.argv[1:] or ["node", "browser"]
    reference = native_trace(s)
    expect_whole(reference, "native")
    for name in where:
        trace = {"node": node_trace, "browser": browser_trace}[name](s)
        expect_same_trace(reference, trace, name)
        print(f"{name}: {len(trace)} bytes, {trace.count(b'glutSwapBuffers')} frames, the same as natively")


if __name__ == "__main__":
    xdriver.main(test)

#!/usr/bin/python3
"""What the program's page costs in headless Chromium on SwiftShader: the module's sizes
(raw and gzipped), the frames per second and the period between frames (against 1/60 s),
and the page's own processor time per frame (Chromium's task time for the page, from the
DevTools metrics). A measurement, not a test.

    bench/web_page.py [PAGE-FOLDER [SECONDS]]      (default build-web/page, 10)
    taskset -c 0,1 bench/web_page.py               (on two cores)
"""
import gzip
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "lib"))
import webdriver  # noqa: E402
import xdriver  # noqa: E402

# The times of the page's animation frames, for `seconds` after the call.
FRAME_TIMES = """
const done = arguments[arguments.length - 1], seconds = arguments[0], times = [];
function tick(now) {
    times.push(now);
    if (now - times[0] < seconds * 1000) requestAnimationFrame(tick); else done(times);
}
requestAnimationFrame(tick);
"""


def sizes(folder):
    for name in ("kelvane.wasm", "kelvane.js"):
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        print(f"{name}: {len(data)} bytes, {len(gzip.compress(data, 9))} gzipped")


def metrics(driver):
    found = driver.execute("executeCdpCommand", {"cmd": "Performance.getMetrics", "params": {}})["value"]
    return {m["name"]: m["value"] for m in found["metrics"]}


def measure(session):
    folder = sys.argv[1] if len(sys.argv) > 1 else "build-web/page"
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    sizes(folder)
    page = webdriver.open_page(session, folder)
    page.drawn()
    driver = page.driver
    driver.execute("executeCdpCommand", {"cmd": "Performance.enable", "params": {}})
    driver.set_script_timeout(seconds + 30)
    driver.execute_async_script(FRAME_TIMES, 1.0)   # the first second, not counted
    before = metrics(driver)
    times = driver.execute_async_script(FRAME_TIMES, seconds)
    after = metrics(driver)
    periods = sorted(b - a for a, b in zip(times, times[1:]))
    frames = len(periods)
    elapsed = (times[-1] - times[0]) / 1000
    task = after["TaskDuration"] - before["TaskDuration"]
    script = after["ScriptDuration"] - before["ScriptDuration"]

    def at(share):
        return periods[min(frames - 1, int(share * frames))]

    print(f"{frames} frames in {elapsed:.2f} s: {frames / elapsed:.1f} frames per second on "
          f"{len(os.sched_getaffinity(0))} cores")
    print(f"frame period ms: min {periods[0]:.2f}, median {at(0.5):.2f}, p90 {at(0.9):.2f}, p99 {at(0.99):.2f}, "
          f"max {periods[-1]:.2f} (1/60 s = 16.67)")
    print(f"page processor time per frame: {task * 1000 / frames:.2f} ms of tasks, {script * 1000 / frames:.2f} ms "
          "of it script (the program's busy wait included)")


xdriver.main(measure, "web_page")

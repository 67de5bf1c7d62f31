#!/usr/bin/python3
"""Frames per second of the program's page in headless Chromium on SwiftShader: how often
the page's animation frames come while the program draws, counted in the page over a
few seconds after the first second of drawing. A measurement, not a test.

    bench/web_fps.py [PAGE-FOLDER [SECONDS]]      (default build-web/page, 5)
    taskset -c 0,1 bench/web_fps.py               (on two cores)
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "lib"))
import webdriver  # noqa: E402
import xdriver  # noqa: E402

COUNT_FRAMES = """
const done = arguments[arguments.length - 1];
const seconds = arguments[0];
let frames = 0;
let start = null;
function tick(now) {
    if (start === null) { start = now; }
    else { frames++; }
    if (now - start < seconds * 1000) { requestAnimationFrame(tick); } else { done([frames, now - start]); }
}
requestAnimationFrame(tick);
"""


def measure(session):
    folder = sys.argv[1] if len(sys.argv) > 1 else "build-web/page"
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 5.0
    page = webdriver.open_page(session, folder)
    page.drawn()
    page.driver.set_script_timeout(seconds + 30)
    page.driver.execute_async_script(COUNT_FRAMES, 1.0)  # the first frames, not counted
    frames, elapsed = page.driver.execute_async_script(COUNT_FRAMES, seconds)
    print(f"web_fps: {frames} frames in {elapsed / 1000:.2f} s: {frames * 1000 / elapsed:.1f} frames per second "
          f"on {len(os.sched_getaffinity(0))} cores")


xdriver.main(measure)

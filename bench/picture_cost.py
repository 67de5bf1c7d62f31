#!/usr/bin/python3
"""What the picture checks cost the test's process, per frame of the 640 x 480 window:
telling a picture of the window from garbage (which every new grab of a wait goes
through), the lit pixels, and two frames compared. Medians of many runs on the README's
picture, in milliseconds; nothing is asserted.

Usage: bench/picture_cost.py [runs]   (default 50)"""
import os
import statistics
import sys
import time

REPO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(REPO, "tools", "lib"))
sys.dont_write_bytecode = True   # no cache folder in the source tree
import picture  # noqa: E402


def median_ms(function, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        function()
        times.append(time.perf_counter() - start)
    return statistics.median(times) * 1000


def main(runs):
    frame = picture.picture(os.path.join(REPO, "docs", "kelvane.png"))
    other = frame.copy()
    other[200:220, 300:320] = 0
    for name, function in [
        ("garbage (picture or not)", lambda: picture.garbage(frame)),
        ("lit_mask", lambda: picture.lit_mask(frame)),
        ("count_differing (both told apart)", lambda: picture.count_differing(frame, other)),
    ]:
        print(f"{name:36} {median_ms(function, runs):6.2f} ms")


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 50)

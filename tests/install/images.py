#!/usr/bin/env python3
"""Checks that a picture saved from the animation's window shows that window: its size,
the grey box outline where the camera puts it, and bodies in several colours.

Usage: images.py FILE VIEW [--frames N] [--moving | --still]
VIEW is 'perspective' (the start-up view) or 'ortho-wide' (after the keys 2, Z, Z).
"""
import argparse
import colorsys
import subprocess
import sys

WIDTH, HEIGHT = 640, 480

# Corners of the box outline on screen, in pixels from the top left, worked out by hand
# from the camera rather than read off a picture. Perspective: the far face of the box
# (z = +50, x = +-20, y = +-15) seen from the eye (0, -0.75, -55) looking at the origin
# with up = z, a 45 * 0.8 degree field of view and aspect 4/3. Ortho-wide: zoom
# 0.8 * 1.25 * 1.25 = 1.25, so the view spans x +-25 and y +-18.75, and the box edges at
# x +-20, y +-15 fall at 320 +- 256 and 240 +- 192.
OUTLINES = {
    "perspective": [(179.0, 129.5), (461.0, 129.5), (460.4, 340.5), (179.6, 340.5)],
    "ortho-wide": [(64.0, 48.0), (576.0, 48.0), (576.0, 432.0), (64.0, 432.0)],
}
EDGE_BRIGHTNESS = 150       # the lit box edges are light; the background is black
EDGE_SHARE = 0.6            # bodies in front may hide some of the outline
BODY_BIN_PIXELS = 100       # a colour counts when this many pixels have its hue
BODY_COLOURS = 5


def frames_of(path):
    size = subprocess.run(["identify", "-format", "%W %H\n", path], check=True,
                          capture_output=True, text=True).stdout.split("\n")
    canvases = [line for line in size if line]
    raw = subprocess.run(["convert", path, "-coalesce", "-depth", "8", "rgb:-"], check=True,
                         capture_output=True).stdout
    return canvases, raw


def pixel(frame, x, y):
    i = (y * WIDTH + x) * 3
    return frame[i], frame[i + 1], frame[i + 2]


def outline_share(frame, corners):
    """Share of points along the outline that have a light pixel within 2 pixels."""
    hits = total = 0
    for (x0, y0), (x1, y1) in zip(corners, corners[1:] + corners[:1]):
        steps = int(max(abs(x1 - x0), abs(y1 - y0)) / 4)
        for s in range(1, steps):
            t = 0.1 + 0.8 * s / steps
            x, y = round(x0 + (x1 - x0) * t), round(y0 + (y1 - y0) * t)
            total += 1
            hits += any(max(pixel(frame, min(max(x + dx, 0), WIDTH - 1),
                                  min(max(y + dy, 0), HEIGHT - 1))) >= EDGE_BRIGHTNESS
                        for dx in range(-2, 3) for dy in range(-2, 3))
    return hits / total


def edge_like(r, g, b):
    # The box edges and their smoothed borders: one pale green, at any brightness.
    return abs(r - b) <= 8 and g > r


def body_colours(frame):
    """Hue bins (30 degrees wide) that enough coloured, non-edge pixels fall in."""
    bins = [0] * 12
    for i in range(0, len(frame), 3):
        r, g, b = frame[i], frame[i + 1], frame[i + 2]
        if max(r, g, b) < 80 or max(r, g, b) - min(r, g, b) < 25 or edge_like(r, g, b):
            continue
        h, _, _ = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)
        bins[int(h * 12) % 12] += 1
    return sum(1 for n in bins if n >= BODY_BIN_PIXELS), bins


def differing(a, b):
    return sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("file")
    ap.add_argument("view", choices=sorted(OUTLINES))
    ap.add_argument("--frames", type=int, default=1)
    motion = ap.add_mutually_exclusive_group()
    motion.add_argument("--moving", action="store_true", help="the last frame differs from the first")
    motion.add_argument("--still", action="store_true", help="all frames are the same")
    args = ap.parse_args()

    canvases, raw = frames_of(args.file)
    problems = []
    if len(canvases) != args.frames:
        problems.append(f"{len(canvases)} frame(s), expected {args.frames}")
    if any(c != f"{WIDTH} {HEIGHT}" for c in canvases):
        problems.append(f"size {sorted(set(canvases))}, expected {WIDTH} {HEIGHT}")
    frame_bytes = WIDTH * HEIGHT * 3
    if problems or len(raw) != frame_bytes * len(canvases):
        sys.exit(f"{args.file}: " + "; ".join(problems or ["pixel data of the wrong length"]))

    frames = [raw[i:i + frame_bytes] for i in range(0, len(raw), frame_bytes)]
    for n, frame in enumerate(frames):
        share = outline_share(frame, OUTLINES[args.view])
        if share < EDGE_SHARE:
            problems.append(f"frame {n}: box outline found at {share:.0%} of its length")
        colours, bins = body_colours(frame)
        if colours < BODY_COLOURS:
            problems.append(f"frame {n}: bodies in {colours} colour(s) only (hue bins {bins})")
    if args.moving and len(frames) > 1 and differing(frames[0], frames[-1]) < 1000:
        problems.append("the first and last frames are nearly the same: nothing moves")
    if args.still and any(frame != frames[0] for frame in frames):
        problems.append("the frames differ, but the animation should stand still")
    if problems:
        sys.exit(f"{args.file}: " + "; ".join(problems))
    print(f"{args.file}: {len(frames)} frame(s) of {WIDTH}x{HEIGHT}, outline and bodies seen")


if __name__ == "__main__":
    main()

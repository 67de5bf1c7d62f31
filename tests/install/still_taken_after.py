#!/usr/bin/python3
"""The capture tool's still shows its window once the animation has run for the seconds
asked: it is nearer to the animation's first frame, taken right after it, than to the
picture at the start of a run (the bodies fall and turn, while the GIF's own colours
change a pixel only a little).

Usage: still_taken_after.py STILL.png ANIMATION.gif START.png
Exit status: 0 it holds, 1 it does not, 2 a file cannot be read."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "lib"))
sys.dont_write_bytecode = True   # no cache folder in the source tree
import numpy as np  # noqa: E402
import picture  # noqa: E402

# A pixel counts as changed when a channel moved by more than this: more than a GIF's
# palette of 256 colours moves one.
APART = 40


def changed_pixels(a, b):
    return int((np.abs(a.astype(int) - b.astype(int)).max(axis=2) > APART).sum())


def main(still_path, animation_path, start_path):
    try:
        still, start = picture.picture(still_path), picture.picture(start_path)
        first = picture.frames_of(animation_path)[0]
    except (picture.Unreadable, OSError) as error:
        print(f"still_taken_after: {error}", file=sys.stderr)
        return 2
    try:
        for frame, name in ((still, still_path), (first, f"{animation_path}: frame 0"), (start, start_path)):
            picture.window_frame(frame, name)
    except picture.Failed as garbage:
        print(f"still_taken_after: {garbage}", file=sys.stderr)
        return 1
    if still.shape != first.shape or still.shape != start.shape:
        print("still_taken_after: the pictures are of different sizes", file=sys.stderr)
        return 1
    to_first, to_start = changed_pixels(still, first), changed_pixels(still, start)
    print(f"the still differs from the animation's first frame in {to_first} pixels, from the start in {to_start}")
    if to_first >= to_start:
        print(f"the still is no nearer to the animation that follows it ({to_first} pixels changed) than to the "
              f"start ({to_start}): it was not taken after its seconds", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))

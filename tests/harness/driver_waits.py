#!/usr/bin/python3
"""The window driver's waits and grabs, where the right answer is known. The waits
(settled, changed, moving, drawn) meet frame sequences made for them on a clock of
their own, no X needed: a change just before the hold ends, one change and then still,
black, one flat colour, noise. A grab meets a small window this test makes on its own
Xvfb and fills with known colours: every pixel in its place and in its colour."""
import os
import sys
import unittest

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "lib"))
sys.dont_write_bytecode = True   # no cache folder in the source tree
import xdriver  # noqa: E402
from Xlib import X  # noqa: E402

SIZE = (64, 48)
GRAB_SECONDS = 0.02   # what a grab takes on the frames' clock
HOLD = xdriver.SETTLE_SECONDS


def picture(at):
    """A small picture of the window's kind: black, and one lit square, here at column `at`."""
    frame = np.zeros((SIZE[1], SIZE[0], 3), dtype=np.uint8)
    frame[10:20, at:at + 10] = (200, 120, 40)
    return frame


BLACK = np.zeros((SIZE[1], SIZE[0], 3), dtype=np.uint8)
FLAT = np.full_like(BLACK, (200, 40, 40))
NOISE = np.random.default_rng(7).integers(0, 256, BLACK.shape, dtype=np.uint8)
A, B, C, D = (picture(at) for at in (2, 14, 26, 38))


class Frames(xdriver.Window):
    """A window whose grabs show `timeline`, (from when, frame) pairs, on a clock of its
    own that each grab and pause moves on."""

    def __init__(self, *timeline):
        self.timeline, self.clock, self.grabs = timeline, 0.0, 0

    def grab(self):
        frame = [frame for since, frame in self.timeline if since <= self.clock][-1]
        self.clock += GRAB_SECONDS
        self.grabs += 1
        return frame

    def _now(self):
        return self.clock

    def _pause(self, seconds):
        self.clock += seconds

    def _failed(self, message, frame):
        return xdriver.Fault(message)


class Waits(unittest.TestCase):
    def test_settled(self):
        # case | timeline | the frame it returns | from when that frame stood
        for name, timeline, want, since in [
            ("still at once", [(0, A)], A, 0.0),
            ("changing for 0.9 s, then still", [(0, A), (0.3, B), (0.6, C), (0.9, D)], D, 0.9),
            ("a change just before the hold ends", [(0, A), (HOLD - 0.05, B)], B, HOLD - 0.05),
            ("black is a picture that stands", [(0, BLACK)], BLACK, 0.0),
        ]:
            with self.subTest(name):
                frames = Frames(*timeline)
                got = frames.settled(seconds=10)
                self.assertTrue(np.array_equal(got, want))
                # The hold counts from the last change, not from the start of the wait.
                self.assertGreaterEqual(frames.clock - since, HOLD)
                self.assertLess(frames.clock - since, HOLD + 0.5)

    def test_changed_and_moving(self):
        # case | the wait | timeline | the frame it returns
        for name, wait, timeline, want in [
            ("one change", lambda f: f.changed(A, "x", seconds=5), [(0, A), (0.5, B)], B),
            ("another size", lambda f: f.changed(A, "x", seconds=5), [(0, A), (0.5, A[:-1])], A[:-1]),
            ("two changes", lambda f: f.moving("x", seconds=5), [(0, A), (0.5, B), (1, C)], C),
        ]:
            with self.subTest(name):
                self.assertTrue(np.array_equal(wait(Frames(*timeline)), want))

    def test_drawn(self):
        frames = Frames((0, BLACK), (0.6, A))
        self.assertTrue(np.array_equal(frames.drawn(seconds=5), A))
        self.assertGreaterEqual(frames.clock, 0.6)

    def test_refusals(self):
        """Each wait fails on what does not hold, and on garbage at once (within a grab or
        two: no later grab makes it a picture of the window)."""
        # case | the wait | timeline | what its failure says | fails at once
        for name, wait, timeline, said, at_once in [
            ("settled, never still", lambda f: f.settled(seconds=3), [(t / 10, (A, B)[t % 2]) for t in range(40)],
             r"^the picture never settled within 3 s$", False),
            ("settled, noise", lambda f: f.settled(seconds=3), [(0, NOISE)], r"^the picture cannot settle: .*\(noise", True),
            ("settled, flat", lambda f: f.settled(seconds=3), [(0, FLAT)], r"^the picture cannot settle: .* one lit colour",
             True),
            ("changed, no change", lambda f: f.changed(A, "after 'x'", seconds=3), [(0, A)],
             r"^after 'x': the picture did not change \(not within 3 s: the picture is the picture before\)$",
             False),
            ("changed, to noise", lambda f: f.changed(A, "after 'x'", seconds=3), [(0, A), (0.2, NOISE)],
             r"^after 'x': the picture did not change: the picture: not a picture of the window: .*\(noise", True),
            ("changed, to flat", lambda f: f.changed(A, "after 'x'", seconds=3), [(0, A), (0.2, FLAT)],
             r"^after 'x': the picture did not change: the picture: not a picture of the window: .* one lit colour",
             True),
            ("changed, from noise", lambda f: f.changed(NOISE, "after 'x'", seconds=3), [(0, A)],
             r"^after 'x': the picture did not change: the picture before: not a picture of the window", True),
            ("moving, one change and then still", lambda f: f.moving("it stopped", seconds=3), [(0, A), (0.3, B)],
             r"^it stopped: the picture did not change \(not within 3 s", False),
            ("moving, noise", lambda f: f.moving("it stopped", seconds=3), [(0, NOISE)],
             r"^it stopped: the picture did not change: the picture before: not a picture of the window: .*\(noise",
             True),
            ("drawn, black", lambda f: f.drawn(seconds=3), [(0, BLACK)],
             r"^the program drew no frame \(not within 3 s; the window is all black\)$", False),
            ("drawn, flat", lambda f: f.drawn(seconds=3), [(0, FLAT)],
             r"^the program drew no frame: the picture: not a picture of the window: .* one lit colour", True),
            ("drawn, noise", lambda f: f.drawn(seconds=3), [(0, BLACK), (0.2, NOISE)],
             r"^the program drew no frame: the picture: not a picture of the window: .*\(noise", True),
        ]:
            with self.subTest(name):
                frames = Frames(*timeline)
                with self.assertRaisesRegex(xdriver.Fault, said):
                    wait(frames)
                if at_once:
                    self.assertLess(frames.clock, timeline[-1][0] + 0.2)
                else:
                    self.assertGreaterEqual(frames.clock, 3)


# The window's own colours: each channel alone at full and at a value of its own, so that
# channels swapped or shifted show, and a block off the centre, so that a picture turned,
# flipped or offset shows.
PLACE, SHAPE = (30, 40), (24, 16)
QUARTERS = ((255, 0, 0), (0, 255, 0), (0, 0, 255), (10, 20, 30))
BLOCK, BLOCK_AT, BLOCK_SIZE = (250, 251, 252), (3, 2), (5, 3)


def expected_picture():
    width, height = SHAPE
    frame = np.zeros((height, width, 3), dtype=np.uint8)
    for i, colour in enumerate(QUARTERS):
        top, left = (i // 2) * height // 2, (i % 2) * width // 2
        frame[top:top + height // 2, left:left + width // 2] = colour
    x, y = BLOCK_AT
    frame[y:y + BLOCK_SIZE[1], x:x + BLOCK_SIZE[0]] = BLOCK
    return frame


def pixel(colour):
    red, green, blue = colour
    return red << 16 | green << 8 | blue


def known_window(x):
    """A window of the test's own at PLACE, filled with the expected picture once mapped."""
    width, height = SHAPE
    window = x.root.create_window(*PLACE, width, height, 0, x.display.screen().root_depth, X.InputOutput,
                                  X.CopyFromParent, background_pixel=0, event_mask=X.ExposureMask)
    window.map()
    while True:
        event = x.display.next_event()
        if event.type == X.Expose and event.window.id == window.id:
            break
    for i, colour in enumerate(QUARTERS):
        gc = window.create_gc(foreground=pixel(colour))
        window.fill_rectangle(gc, (i % 2) * width // 2, (i // 2) * height // 2, width // 2, height // 2)
    window.fill_rectangle(window.create_gc(foreground=pixel(BLOCK)), *BLOCK_AT, *BLOCK_SIZE)
    x.sync()
    return xdriver.Window(x, window)


class Grab(unittest.TestCase):
    def test_colours_and_places(self):
        with xdriver.Session("driver_waits") as s:
            window = known_window(s.xvfb(screen="320x240x24"))
            self.assertEqual(window.geometry(), (*PLACE, *SHAPE))
            got, want = window.grab(), expected_picture()
            self.assertEqual(got.shape, want.shape)
            wrong = np.argwhere((got != want).any(axis=2))
            if wrong.size:
                y, x = wrong[0]
                self.fail(f"{len(wrong)} pixels wrong, the first at ({x}, {y}): rgb{tuple(map(int, got[y, x]))}, "
                          f"want rgb{tuple(map(int, want[y, x]))}")


if __name__ == "__main__":
    unittest.main()

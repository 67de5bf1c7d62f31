#!/usr/bin/python3
"""The work of tools/capture.sh, which checks its options and then runs this: the program
on a private Xvfb, its first frame, the keys typed into its window and taken, a still
picture SECONDS later, then FRAMES frames INTERVAL apart, written as PREFIX.png and
PREFIX.gif. A failure is one line "capture: ..." on standard error and status 1; TERM,
INT and HUP end it with 128 + the signal. Either way nothing is written (the outputs
are made as .part files and renamed at the very end) and nothing is left running.

Usage (what tools/capture.sh passes on; values already checked):
    capture.py --program=PATH --seconds=S --frames=N --interval=S --keys=KEYS
               --prefix=PREFIX --screen=WxHxD [--display=NUMBER] -- [program arguments]
Environment: KELVANE_LAUNCHER, put in front of the program; KELVANE_XVFB_READY_SECONDS,
how long Xvfb may take to start; KELVANE_KEEP_CAPTURES keeps the temporary folder.
"""
import argparse
import importlib
import os
import re
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True   # no cache folder in the tools

PACKAGES = {"Xlib": "python3-xlib", "numpy": "python3-numpy", "PIL": "python3-pil"}
missing = []
for module, package in PACKAGES.items():
    try:
        importlib.import_module(module)
    except ImportError:
        missing.append(package)
if missing:
    print(f"capture: missing tools: {' '.join(missing)}; install them with tools/deps.sh run", file=sys.stderr)
    sys.exit(1)

import numpy as np  # noqa: E402
from PIL import GifImagePlugin, Image  # noqa: E402

import xdriver  # noqa: E402

FIRST_FRAME_SECONDS = 30
KEYS_TAKEN_SECONDS = 30
# Taken keys show as two changes of the picture, or as a picture that stands still this
# long (the keys paused it).
KEYS_STILL_SECONDS = 1.0
QUIT_SECONDS = 5
LOOK_AGAIN = 0.05     # how often a wait grabs the window again
SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)


class Failure(Exception):
    """What went wrong, in the one line the user reads."""


# ---- the animation file ---------------------------------------------------------------------

def changed_box(before, after):
    """(left, top, right, bottom) of the pixels that differ, None when none does."""
    differs = (before != after).any(axis=2)
    rows, columns = np.flatnonzero(differs.any(axis=1)), np.flatnonzero(differs.any(axis=0))
    if not rows.size:
        return None
    return int(columns[0]), int(rows[0]), int(columns[-1]) + 1, int(rows[-1]) + 1


def quantised(pixels):
    """The pixels in 256 colours of their own, without dithering. Fast octree keeps the
    saturated axis lines that median cut greys out, and is the quickest."""
    return Image.fromarray(np.ascontiguousarray(pixels)).quantize(
        256, method=Image.Quantize.FASTOCTREE, dither=Image.Dither.NONE)


def write_gif(path, frames, delay):
    """An animation that loops for ever, `delay` centiseconds a frame: the first frame
    whole, each later one as the box that changed, in a palette of its own. Every frame
    is written, one that changed nothing as one transparent pixel (Pillow's own writer
    would merge it into the one before: fewer frames than were taken)."""
    duration = delay * 10   # Pillow counts milliseconds
    with open(path, "wb") as out:
        previous = None
        for frame in frames:
            if previous is None:
                image = quantised(frame)
                header, _ = GifImagePlugin.getheader(image, info={"loop": 0, "duration": duration})
                out.write(b"".join(header))
                chunks = GifImagePlugin.getdata(image, duration=duration)
            else:
                chunks = later_frame(previous, frame, duration)
            out.write(b"".join(chunks))
            previous = frame
        out.write(b";")


def later_frame(previous, frame, duration):
    box = changed_box(previous, frame)
    if box is None:
        pixel = Image.new("P", (1, 1), 0)
        pixel.putpalette([0, 0, 0])
        return GifImagePlugin.getdata(pixel, duration=duration, transparency=0, include_color_table=True)
    left, top, right, bottom = box
    return GifImagePlugin.getdata(quantised(frame[top:bottom, left:right]), offset=(left, top),
                                  duration=duration, include_color_table=True)


def delay_of(times, interval):
    """The frame delay in centiseconds from the frames' real spacing (at least 2, which
    every viewer honours); a lone frame has only the spacing asked for."""
    spacing = (times[-1] - times[0]) / (len(times) - 1) if len(times) > 1 else interval
    return max(2, int(spacing * 100 + 0.5))


# ---- the capture ----------------------------------------------------------------------------

class Capture:
    def __init__(self, session, options):
        self.session, self.options = session, options
        self.program = self.window = None
        self.partial = []

    def run(self):
        self.start_display()
        self.find_window()
        self.wait_first_frame()
        self.send_keys()
        time.sleep(self.options.seconds)   # the animation runs on for the time asked
        still = self.grab()
        delay = self.take_frames()
        self.quit_program()
        try:
            self.write_outputs(still, delay)
        finally:
            for path in self.partial:
                if os.path.exists(path):
                    os.remove(path)
        # Written and said: a signal now would only cut the clean-up short.
        ignore_signals()

    # The display and the program -----------------------------------------------------------

    def start_display(self):
        ready = os.environ.get("KELVANE_XVFB_READY_SECONDS", "15")
        if not re.fullmatch(r"[1-9][0-9]*", ready):
            raise Failure(f"KELVANE_XVFB_READY_SECONDS must be a whole number of seconds, not '{ready}'")
        at = [] if self.options.display is None else [f":{self.options.display}"]
        try:
            self.session.xvfb(screen=self.options.screen, options=at)
        except xdriver.Broken:
            if at and "already active" in self.session.programs[-1].stderr():
                raise Failure(f"display {at[0]} is already in use; choose another or leave the number out") from None
            raise

    def find_window(self):
        self.program = self.session.start([self.options.program, *self.options.arguments], name="program")
        try:
            self.window = self.program.window(seconds=30)
        except xdriver.Fault:
            if not self.program.alive():
                self.program_gone("before its window appeared")
            raise

    def program_gone(self, when):
        self.program.stop()
        status = self.program.status
        how = f"status {status}"
        if status > 128 and status - 128 in signal.valid_signals():
            how = f"killed by {signal.Signals(status - 128).name}"
        raise Failure(f"the program ended {when} ({how}{self.program.last_words()}); nothing was written")

    def grab(self):
        if not self.program.alive():
            self.program_gone("during the capture")
        try:
            return self.window.grab()
        except (xdriver.Fault, xdriver.Broken) as error:
            if not self.program.alive():
                self.program_gone("during the capture")
            raise Failure(f"could not take a picture of the window ({error})") from error

    # Waiting for the program -----------------------------------------------------------------

    def wait_first_frame(self):
        """The window is black until the program's first frame reaches it, which takes a
        few tenths of a second (more on a loaded machine): keys and pictures wait for it."""
        deadline = time.monotonic() + FIRST_FRAME_SECONDS
        while not self.grab().any():
            if time.monotonic() > deadline:
                raise Failure(f"the window stayed black for {FIRST_FRAME_SECONDS} s; nothing was written")
            time.sleep(LOOK_AGAIN)

    def send_keys(self):
        """Each key typed as a keyboard would, and seen arriving at the window."""
        for key in self.options.keys:
            try:
                self.window.keys("space" if key == " " else key)
            except (xdriver.Fault, xdriver.Broken) as error:
                if not self.program.alive():
                    self.program_gone("during the capture")
                raise Failure(f"could not send key '{key}' to the window") from error
        if self.options.keys:
            self.wait_keys_taken()

    def wait_keys_taken(self):
        """The program has the keys and reads them before its next frame, so they have
        been taken once the picture has changed twice (the frame it was drawing, then
        one after the keys), or has stood still for a second (they paused it). A fixed
        wait would race a program starved of CPU."""
        start = time.monotonic()
        previous, since, changes = self.grab(), time.monotonic(), 0
        while time.monotonic() - start < KEYS_TAKEN_SECONDS:
            time.sleep(LOOK_AGAIN)
            now = time.monotonic()
            frame = self.grab()
            if np.array_equal(frame, previous):
                if now - since >= KEYS_STILL_SECONDS:
                    return
            else:
                changes += 1
                if changes >= 2:
                    return
                previous, since = frame, time.monotonic()
        raise Failure(f"the program did not take the keys within {KEYS_TAKEN_SECONDS} s (its picture neither "
                      "moved nor settled); nothing was written")

    # The animation ----------------------------------------------------------------------------

    def frame_path(self, n):
        return os.path.join(self.session.folder, f"frame-{n:05d}.png")

    def take_frames(self):
        """Grabs the frames `interval` apart, each kept in the temporary folder as it is
        taken (however many are asked for, they need no memory); returns their delay."""
        times, due = [], time.monotonic()
        for n in range(self.options.frames):
            pause = due - time.monotonic()
            if pause > 0:
                time.sleep(pause)   # the frames' own rhythm
            times.append(time.monotonic())
            self.keep_frame(n, self.grab())
            # Late, it goes on from now: no burst of frames to catch up.
            due = max(due + self.options.interval, time.monotonic())
        return delay_of(times, self.options.interval) if times else None

    def keep_frame(self, n, frame):
        try:
            Image.fromarray(frame).save(self.frame_path(n), format="PNG", compress_level=1)
        except OSError as error:
            raise Failure(f"could not keep the frames in the temporary folder {self.session.folder} "
                          f"({error.strerror or error}); nothing was written") from error

    def kept_frames(self):
        for n in range(self.options.frames):
            with Image.open(self.frame_path(n)) as image:
                yield np.asarray(image.convert("RGB"))

    def quit_program(self):
        # Unconfirmed: the window may be gone before the key's release.
        try:
            self.window.keys("q", confirm=False)
        except (xdriver.Fault, xdriver.Broken) as error:
            if self.program.alive():
                raise Failure("could not send key 'q' to the window") from error
        try:
            status = self.program.wait(QUIT_SECONDS)
        except xdriver.Fault:
            raise Failure(f"the program did not end on 'q' within {QUIT_SECONDS} s; nothing was written") from None
        if status != 255:
            raise Failure(f"the program ended with status {status} on 'q' instead of 255"
                          f"{self.program.last_words()}; nothing was written")

    # The outputs -------------------------------------------------------------------------------

    def write_outputs(self, still, delay):
        """Written beside their final names and renamed at the end, so a failed or
        interrupted run leaves no half-written file."""
        prefix = self.options.prefix
        still_path, animation_path = f"{prefix}.png", f"{prefix}.gif"
        self.partial = [f"{still_path}.part", f"{animation_path}.part"]
        try:
            Image.fromarray(still).save(self.partial[0], format="PNG")
        except OSError:
            raise Failure(f"could not write '{still_path}'; check the output folder") from None
        if self.options.frames:
            try:
                write_gif(self.partial[1], self.kept_frames(), delay)
            except OSError:
                raise Failure(f"could not write '{animation_path}'; check the output folder") from None
            rename(self.partial[1], animation_path)
        rename(self.partial[0], still_path)
        self.partial = []
        print(f"capture: still picture: {still_path}")
        if self.options.frames:
            print(f"capture: animation ({self.options.frames} frames): {animation_path}")


def rename(part, path):
    try:
        os.replace(part, path)
    except OSError:
        raise Failure(f"could not write '{path}'") from None


# ---- the command ------------------------------------------------------------------------------

def parse(argv):
    if "--" in argv:
        at = argv.index("--")
        argv, arguments = argv[:at], argv[at + 1:]
    else:
        arguments = []
    parser = argparse.ArgumentParser(prog="capture.py", description="the work of tools/capture.sh")
    parser.add_argument("--program", required=True)
    parser.add_argument("--seconds", type=float, required=True)
    parser.add_argument("--frames", type=int, required=True)
    parser.add_argument("--interval", type=float, required=True)
    parser.add_argument("--keys", default="")
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--screen", required=True)
    parser.add_argument("--display", type=int)
    options = parser.parse_args(argv)
    options.arguments = arguments
    return options


def ignore_signals():
    for sig in SIGNALS:
        signal.signal(sig, signal.SIG_IGN)


def stop_on_signals():
    """TERM, INT and HUP stop the capture in order. One that was ignored when it started
    stays ignored (nohup, a background job), as a shell leaves it."""
    def stop(signum, _frame):
        ignore_signals()     # the clean-up is not cut short by a second one
        raise xdriver.Stopped(signum)

    for sig in SIGNALS:
        if signal.getsignal(sig) != signal.SIG_IGN:
            signal.signal(sig, stop)


def main(argv):
    options = parse(argv)
    stop_on_signals()
    try:
        with xdriver.Session("capture") as session:
            Capture(session, options).run()
    except (Failure, xdriver.Fault, xdriver.Broken) as failure:
        print(f"capture: {failure}", file=sys.stderr)
        return 1
    except xdriver.Stopped as stopped:
        print("capture: interrupted; nothing was written and nothing is left running", file=sys.stderr)
        return stopped.status
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/python3
"""The long run: the program animates for KELVANE_SOAK_SECONDS (default 160) while a storm
of input seeded by KELVANE_SOAK_SEED (default 1) goes to its window in bursts: the six
command keys other than 'q' in random order, other keys, clicks and drags, resizes
between 1x1 and 1600x1200, pauses and resumes, and now and then a long pause before
resuming. After every burst the input is brought back to the defaults (zoom pressed
back as often as it went forth, perspective, running, 640x480), and the program must
still be alive and responsive: the box where the default camera puts it, and a picture
that changes. Its resident memory is sampled throughout and must stop growing after
the first minute. At the end 'q' must end it with status 255.

The program prints nothing, so the bodies it creates are counted in a twin (the same
main and library with a counting wrapper, counted_field.cpp) that gets every event of
the storm at the same moment in a window beside it. Its count is exact for the twin;
the program's own differs only by the timing of its frames.

It starts its own X server, with a screen wide enough for both windows at 1600x1200. A
summary goes to standard output and to KELVANE_SOAK_REPORT (default ./soak-report.txt),
every memory sample beside it.
"""
import collections
import os
import re
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, "..", "lib")]
import runs  # noqa: E402
import soaklib  # noqa: E402
from runs import Broken, Fault  # noqa: E402

SCREEN = "3440x1400x24"
TWIN_AT = (1800, 150)    # beside the program's window at any size the storm sets
WARMUP = 60              # seconds after which the resident memory must stop growing
# The storm's tempo, as it was typed before (xdotool, measured): a key took 13 ms to
# each window, a modifier held with it as long again, a click 100 ms; a drag and a
# resize went at once. Every event goes to both windows, one after the other.
KEY_SECONDS, CLICK_SECONDS = 0.013, 0.1
# Between bursts the program animates at the defaults while it is checked. The bash
# soak's checks took 0.45 s a burst (measured); these take less and the program is given
# as long, so that it draws as many frames over a run as it did: its frames are the
# bodies created and destroyed, and the memory that churns, that the soak judges.
BETWEEN_BURSTS = 0.45
COMMAND_KEYS = ("space", "2", "3", "z", "Z", "a")
# 'A' and 'Q' must not act as 'a' and 'q'; control characters, digits, function and
# arrow keys have no command. Never alt+q: that is still the character 'q'.
OTHER_KEYS = ("A", "Q", "1", "4", "0", "x", "Return", "Escape", "Tab", "BackSpace", "Delete", "F1", "F12",
              "Left", "Up", "Home", "ctrl+a", "ctrl+q", "ctrl+z", "shift+space")
FIELD = 35               # the bodies the field is topped up to at every frame
FALL_SECONDS = 8.05      # the longest a body stays in the box (see expect_body_count)
MAX_STEP = 0.05          # the longest simulated step of a frame


def whole_number(name, default, least=0):
    text = os.environ.get(name, "") or str(default)
    if not re.fullmatch(r"[0-9]+", text) or int(text) < least:
        raise Broken(f"{name} must be a whole number{f' of at least {least}' if least else ''}, not '{text}'")
    return int(text)


def program_env(launcher):
    """glibc raises its mmap threshold each time a large mmapped block is freed, up to 32
    MiB; from then on buffers of that size (the driver's, at every resize) come from the
    heap, and the heap keeps what they leave behind. The resident size then steps up
    once, at some random point of the storm, by tens of MiB, and stays there: the
    allocator's high-water mark, not memory in use. Fixed at glibc's initial 128 KiB,
    what is resident is what is in use, so a leak still shows and that step does not.

    ASan's allocator ignores that; what swings there is its quarantine, where freed memory
    waits before it is reused (256 MiB by default: the driver's buffers of the last
    resizes, or a few seconds of GLUT's per-frame shape arrays). A smaller one still
    catches a use after free of anything freed in the last few seconds; what it holds at
    any moment is allowed for when the memory is judged. Returns the environment and the
    quarantine in MiB."""
    env = {"MALLOC_MMAP_THRESHOLD_": "131072"}
    quarantine_mib = 0
    if launcher:
        quarantine_mib = 32
        before = os.environ.get("ASAN_OPTIONS", "")
        env["ASAN_OPTIONS"] = f"{before + ':' if before else ''}quarantine_size_mb={quarantine_mib}"
    return env, quarantine_mib


class Clock:
    def __init__(self):
        self.start = time.monotonic()

    def elapsed(self):
        """Whole seconds since the start."""
        return int(time.monotonic() - self.start)


class RssSampler(threading.Thread):
    """Every second, while the program runs: seconds, then KiB total, anonymous, file,
    shared."""

    def __init__(self, pid, clock):
        super().__init__(daemon=True)
        self.pid, self.clock = pid, clock
        self.samples, self.done, self.error = [], threading.Event(), None

    def run(self):
        try:
            while not self.done.is_set():
                parts = soaklib.rss_parts_kib(self.pid)
                if parts is None:
                    return
                self.samples.append((self.clock.elapsed(), *parts))
                self.done.wait(1)
        except Exception as error:   # reported by stop(), in the test's own thread
            self.error = error

    def stop(self):
        self.done.set()
        self.join(5)
        if self.is_alive() or self.error:
            raise Broken(f"the memory sampler {'did not stop' if self.is_alive() else 'failed'}: {self.error}")

    def write(self, path):
        with open(path, "w") as f:
            f.writelines(" ".join(map(str, sample)) + "\n" for sample in self.samples)


def paced(due):
    """Waits until `due` (a time.monotonic()): a step of the storm's lasts as long as it
    did before."""
    left = due - time.monotonic()
    if left > 0:
        time.sleep(left)   # the storm's tempo (KEY_SECONDS, BETWEEN_BURSTS), not a wait for the program


class BashRandom:
    """The numbers bash's RANDOM gives after RANDOM=seed (Park and Miller's generator, its
    halves folded, a repeat skipped), so that a seed makes the storm it made when the
    soak was a bash script."""

    def __init__(self, seed):
        self.state, self.last = seed & 0xFFFFFFFF, 0

    def _next(self):
        x = self.state or 123459876
        high, low = divmod(x, 127773)
        t = 16807 * low - 2836 * high
        self.state = t + 0x7FFFFFFF if t < 0 else t
        return ((self.state >> 16) ^ (self.state & 0xFFFF)) & 0x7FFF

    def below(self, n):
        """RANDOM % n."""
        value = self._next()
        while value == self.last:
            value = self._next()
        self.last = value
        return value % n


class Storm:
    """The seeded storm, sent to both windows, and what was sent (by kind). The numbers
    are drawn in the order the bash soak drew them."""

    def __init__(self, windows, seed):
        self.windows = windows
        self.random = BashRandom(seed)
        self.sent = collections.Counter()
        self.zoom_steps, self.paused, self.width, self.height = 0, False, 640, 480

    def below(self, n):
        return self.random.below(n)

    # One event, to both windows ---------------------------------------------------------------

    def key(self, name, kind):
        parts = 1 + name.count("+") if name != "+" else 1
        for w in self.windows:
            due = time.monotonic() + KEY_SECONDS * parts
            w.keys(name)
            paced(due)
        self.sent[kind] += 1

    def resize(self, width, height, kind="resize"):
        self.width, self.height = width, height
        for w in self.windows:
            w.resize(width, height)
        self.sent[kind] += 1

    def click(self):
        x, y, button = self.below(self.width), self.below(self.height), 1 + self.below(5)
        for w in self.windows:
            due = time.monotonic() + CLICK_SECONDS
            w.click(button, x, y)
            paced(due)
        self.sent["click"] += 1

    def drag(self):
        moves = 2 + self.below(5)
        path = [(self.below(self.width), self.below(self.height)) for _ in range(moves + 1)]
        for w in self.windows:
            w.drag(1, path)
        self.sent["drag"] += 1

    @staticmethod
    def pause(seconds):
        time.sleep(seconds)   # a pause of the storm's, part of its input

    # What the events are ------------------------------------------------------------------

    def command_key(self):
        key = COMMAND_KEYS[self.below(len(COMMAND_KEYS))]
        if key == "z":
            self.zoom_steps += 1
        elif key == "Z":
            self.zoom_steps -= 1
        elif key == "a":
            self.paused = not self.paused
        self.key(key, f"key {key}")

    def other_key(self):
        self.key(OTHER_KEYS[self.below(len(OTHER_KEYS))], "other key")

    def random_resize(self):
        kind = self.below(10)
        if kind == 0:
            self.resize(1, 1)
        elif kind == 1:
            self.resize(1600, 1200)
        elif kind == 2:
            self.resize(1 + self.below(1600), 1)
        else:
            self.resize(1 + self.below(1600), 1 + self.below(1200))

    def burst(self):
        for _ in range(15 + self.below(46)):
            r = self.below(100)
            if r < 35:
                self.command_key()
            elif r < 50:
                self.other_key()
            elif r < 62:
                self.click()
            elif r < 70:
                self.drag()
            elif r < 85:
                self.random_resize()
            else:
                tenths = self.below(3)
                self.pause(tenths / 10 + self.below(10) / 100)
            if self.below(3) == 0:
                self.pause(self.below(4) / 100)

    def long_pause(self):
        """Paused for 2 to 6 seconds (a few single frames on the way), then running again."""
        if not self.paused:
            self.key("a", "key a")
            self.paused = True
        self.pause(2 + self.below(5))
        for _ in range(self.below(4)):
            self.key("space", "key space")
        self.key("a", "key a")
        self.paused = False
        self.sent["long pause"] += 1

    def restore_defaults(self):
        if self.paused:
            self.key("a", "restore")
            self.paused = False
        while self.zoom_steps > 0:
            self.key("Z", "restore")
            self.zoom_steps -= 1
        while self.zoom_steps < 0:
            self.key("z", "restore")
            self.zoom_steps += 1
        self.key("3", "restore")
        # Back to 640x480 through a single pixel. After the window shrinks, the GL driver
        # may go on holding the buffers (and the X shared image) of an earlier, larger
        # size for half a minute; seen at a checkpoint, that reads as 10 to 15 MiB of
        # growth that goes again. From one pixel it makes them anew for the default size,
        # so a checkpoint measures what that size needs, and a leak still shows.
        self.resize(1, 1, "restore")
        self.pause(0.2)
        self.resize(640, 480, "restore")


def check_responsive(program, twin, burst):
    """Alive, the box in its default place, and still animating. The keys of the restore
    were confirmed at the windows; two changes of the picture since (score_until) show
    frames drawn after the program read them, which also shows that it still animates."""
    for k in (program, twin):
        if not k.program.alive():
            sys.stderr.write(k.program.stderr())
            raise Fault(f"the {k.program.name} died in burst {burst} (status {k.program.status})")
    score, frame = soaklib.score_until(program, lambda s: s >= soaklib.MIN_BOX_SCORE,
                                       f"after burst {burst}")
    if score < soaklib.MIN_BOX_SCORE:
        raise program.session.failed(f"after burst {burst} the box is not where the default view puts it "
                                     f"(score {score})", last=frame)


def expect_body_count(line):
    """The twin's count against what the design allows. The field is topped up to 35 at
    the start of every frame and loses only what falls out, so 35 <= created, and what is
    left (created - destroyed) is between 0 and 35. Every field body has unit scale and
    an effective radius of at least 1 (the dodecahedron's; at most sqrt(3 x 3.25), about
    3.12), so it falls at least 12.5 units per simulated second and leaves the 100-unit
    box within 8 s (plus one step of at most 0.05 s): each of the 35 places has seen at
    least floor(simulated / 8.05) bodies fall out. No frame destroys more than 35, and no
    step is longer than 0.05 s."""
    m = re.fullmatch(r"bodies created ([0-9]+) destroyed ([0-9]+) frames ([0-9]+) simulated ([0-9]+\.[0-9]+) s",
                     line)
    if not m:
        raise Fault(f"the twin's count is not readable: '{line}'")
    created, destroyed, frames = (int(g) for g in m.groups()[:3])
    simulated = float(m.group(4))
    least = FIELD * int(simulated / FALL_SECONDS)
    if created < FIELD:
        raise Fault(f"the twin created only {created} bodies: {line}")
    if not 0 <= created - destroyed <= FIELD:
        raise Fault(f"the twin's field ended with {created - destroyed} bodies, not 0 to {FIELD}: {line}")
    if destroyed < least:
        raise Fault(f"the twin destroyed {destroyed} bodies in {simulated} simulated seconds; at least {least} "
                    f"must have fallen out: {line}")
    if destroyed > FIELD * frames:
        raise Fault(f"the twin destroyed more than {FIELD} bodies a frame: {line}")
    if not simulated <= frames * MAX_STEP + 1e-3:
        raise Fault(f"the twin's steps add up to {simulated} s over {frames} frames, more than {MAX_STEP} s each: "
                    f"{line}")


def rss_summary(samples):
    """The memory curve (the first sample of every 10 s), the peak and the last sample."""
    mib = lambda kib: f"{kib / 1024:.1f}"
    curve, seen, peak = "", set(), None
    for sample in samples:
        at, total = sample[0], sample[1]
        if peak is None or total > peak[1]:
            peak = sample
        if at // 10 not in seen:
            seen.add(at // 10)
            curve += f" {at}s:{mib(total)}"
    if peak is None:
        return ["rss: no sample"]
    last = samples[-1]
    return [f"rss MiB every 10 s:{curve}",
            f"rss peak {mib(peak[1])} MiB at {peak[0]} s ({'/'.join(map(mib, peak[2:]))}), last sample "
            f"{mib(last[1])} MiB ({'/'.join(map(mib, last[2:]))}); parts are anonymous/file/shared MiB"]


def median(values):
    ordered, n = sorted(values), len(values)
    return ordered[n // 2] if n % 2 else (ordered[n // 2 - 1] + ordered[n // 2]) / 2


def growth(checkpoints, quarantine_mib):
    """Memory at the checkpoints (all at 640x480 with the defaults restored): the median of
    the last third of the run may exceed that of the second half of the first minute by no
    more than the tolerance. Medians, because the resident size swings with what the
    allocator keeps of the large buffers freed by the last resizes; a leak moves all of
    it. Under AddressSanitizer its quarantine may hold up to its size more or less.
    Returns the line for the report and whether it holds."""
    end = checkpoints[-1][0] if checkpoints else 0
    early = [rss for at, rss in checkpoints if WARMUP - 30 < at <= WARMUP]
    late = [rss for at, rss in checkpoints if at >= end * 2 / 3]
    if not early or not late:
        return "rss at checkpoints: too few to compare", False
    a, b = median(early), median(late)
    tolerance = (8 + quarantine_mib) * 1024 + a * 0.05
    line = (f"rss at checkpoints: median {a / 1024:.1f} MiB in the second half of the first minute, "
            f"{b / 1024:.1f} MiB in the last third (tolerance {tolerance / 1024:.1f} MiB)")
    return line, b <= a + tolerance


def report_lines(clock, seed, bursts, sent, bodies, samples):
    lines = [f"soak: {clock.elapsed()} s, seed {seed}, {bursts} bursts, {sum(sent.values())} events to each window"]
    lines += sorted(f"  {kind:<12} {count:6d}" for kind, count in sent.items())
    lines.append(f"twin: {bodies}")
    return lines + rss_summary(samples)


def publish(report, lines, mode="w"):
    with open(report, mode) as f:
        f.writelines(line + "\n" for line in lines)
    for line in lines:
        print(line)


def run_storm(clock, program, twin, seconds, seed, pid):
    """The bursts until 8 s before the end; returns (bursts, what was sent, checkpoints)."""
    storm = Storm([program.window, twin.window], seed)
    checkpoints = []
    # The first burst reaches both size extremes, so the largest buffers the program and
    # the driver ever need are allocated within the warm-up minute.
    storm.resize(1600, 1200)
    storm.pause(1)
    storm.resize(1, 1)
    storm.pause(0.5)
    bursts = 0
    while clock.elapsed() < seconds - 8:
        bursts += 1
        storm.burst()
        if storm.below(6) == 0 and clock.elapsed() < seconds - 16:
            storm.long_pause()
        storm.restore_defaults()
        rested = time.monotonic() + BETWEEN_BURSTS
        check_responsive(program, twin, bursts)
        paced(rested)
        rss = soaklib.rss_kib(pid)
        if rss is None:
            raise Fault(f"the program's process {pid} is gone after burst {bursts}")
        checkpoints.append((clock.elapsed(), rss))
    return bursts, storm.sent, checkpoints


def test(s):
    seconds = whole_number("KELVANE_SOAK_SECONDS", 160, least=20)
    seed = whole_number("KELVANE_SOAK_SEED", 1)
    report = os.environ.get("KELVANE_SOAK_REPORT") or os.path.join(os.getcwd(), "soak-report.txt")
    rss_log = os.path.splitext(report)[0] + "-rss.txt"
    env, quarantine_mib = program_env(s.launcher())

    s.xvfb(screen=SCREEN)
    clock = Clock()
    program = soaklib.kelvane(s, env=env, name="program")
    twin = soaklib.kelvane(s, "KELVANE_COUNTED_BIN", name="twin", env=env)
    twin.window.move(*TWIN_AT)
    pid = program.pid()
    sampler = RssSampler(pid, clock)
    sampler.start()

    bursts, sent, checkpoints = run_storm(clock, program, twin, seconds, seed, pid)

    for k in (program, twin):
        k.window.keys("q", confirm=False)   # the window may be gone before the release
    for k in (program, twin):
        soaklib.ended_with(k, 255, "'q'", 60)
    sampler.stop()
    sampler.write(rss_log)
    counts = [line for line in twin.program.stdout().splitlines() if line.startswith("bodies created")]
    if not counts:
        raise Fault("the twin printed no count")
    expect_body_count(counts[0])

    publish(report, report_lines(clock, seed, bursts, sent, counts[0], sampler.samples))
    if seconds < WARMUP + 60:
        publish(report, [f"soak: passed, without the memory check: it needs a run of at least {WARMUP + 60} s "
                         "(KELVANE_SOAK_SECONDS)"], "a")
        return
    line, holds = growth(checkpoints, quarantine_mib)
    publish(report, [line], "a")
    if not holds:
        raise Fault("resident memory kept growing after the first minute")
    print("soak: passed")


runs.main(test)

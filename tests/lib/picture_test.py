#!/usr/bin/python3
"""The picture checker against places worked out by hand and against small pictures
drawn here, where the right answer is known: each check must pass on the right
picture, fail on a wrong one, and refuse what is not a picture."""
import contextlib
import io
import itertools
import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np
from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.join(HERE, "..", "..", "tools", "lib")
sys.path.insert(0, TOOLS)
sys.dont_write_bytecode = True   # no cache folder in the source tree
import picture  # noqa: E402

CHECKER = os.path.join(TOOLS, "picture.py")
GREY = (190, 210, 190)   # the pale green-grey of the lit box edges


def run(*args):
    """The checker's status and what it printed, run in this process (one import of the
    imaging libraries for all cases); Command below runs the script itself."""
    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        status = picture.main(list(args))
    return status, out.getvalue(), err.getvalue()


def on_arrays(check, *frames, **options):
    """An array check's answer in the command line's terms: its status, what it measured
    and the reason, as the command line prints them (without the last newline)."""
    try:
        said = check(*frames, **options)
    except picture.Failed as failure:
        return 1, failure.measured, f"picture: {failure}"
    except (picture.Unreadable, picture.NotTheWindow) as error:
        return 2, "", f"picture: {error}"
    return 0, said, ""


def as_printed(answer):
    status, out, err = answer
    return status, out.rstrip("\n"), err.rstrip("\n")


def ortho_outline(draw, shift=0):
    """The box from above at zoom 1.25 in 640 x 480: edges at columns 64 and 576, rows
    48 and 432, two pixels wide (63-64, 575-576, 47-48, 431-432)."""
    draw.rectangle((63 + shift, 47, 576 + shift, 48), fill=GREY)
    draw.rectangle((63 + shift, 431, 576 + shift, 432), fill=GREY)
    draw.rectangle((63 + shift, 47, 64 + shift, 432), fill=GREY)
    draw.rectangle((575 + shift, 47, 576 + shift, 432), fill=GREY)


COLOURS = [(220, 40, 40), (40, 200, 60), (50, 60, 230), (230, 220, 40), (200, 50, 210)]


def bodies(draw, colours, count=12):
    for i in range(count):
        x, y = 100 + (i % 6) * 70, 120 + (i // 6) * 120
        draw.ellipse((x, y, x + 30, y + 30), fill=colours[i % len(colours)])


class Pictures(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def save(self, name, image):
        path = os.path.join(self.dir.name, name)
        image.save(path)
        return path

    def drawn(self, name, *painters, size=(640, 480)):
        image = Image.new("RGB", size)
        draw = ImageDraw.Draw(image)
        for paint in painters:
            paint(draw)
        return self.save(name, image)


class Projection(Pictures):
    # Corners of the outline, clockwise from the top left, worked out by hand from the
    # camera: the far face seen from (0, -0.75, -55) in perspective, the box's x-y
    # extent from above.
    HAND = [
        (640, 480, "perspective", 0.8, [(179.0, 129.5), (461.0, 129.5), (460.4, 340.5), (179.6, 340.5)]),
        (640, 480, "perspective", 0.64, [(141.6, 100.1), (498.4, 100.1), None, None]),
        (800, 400, "perspective", 0.8, [(282.5, 107.9), (517.5, 107.9), None, (None, 283.8)]),
        (640, 480, "ortho", 1.25, [(64, 48), (576, 48), (576, 432), (64, 432)]),
        (640, 480, "ortho", 1.5625, [(115.2, 86.4), (524.8, 86.4), (524.8, 393.6), (115.2, 393.6)]),
        (800, 400, "ortho", 1.25, [(80, 40), (720, 40), (720, 360), (80, 360)]),
    ]

    def test_corners_where_worked_out_by_hand(self):
        for width, height, view, zoom, corners in self.HAND:
            got = picture.outline_corners(width, height, view, zoom)
            for want, have in zip(corners, got):
                for w, h in zip(want or (None, None), have):
                    if w is not None:
                        with self.subTest(size=(width, height), view=view, zoom=zoom, want=want):
                            self.assertAlmostEqual(h, w, delta=0.06)

    def test_outermost_pixels_of_two_pixel_lines(self):
        # An edge at column 64 lights 63 and 64; the outermost lit pixel is 63.
        self.assertEqual(picture.outline_bounds_expected(640, 480, "ortho", 1.25), (63, 47, 576, 432))
        self.assertEqual(picture.outline_bounds_expected(640, 480, "ortho", 1.5625), (114, 85, 525, 394))
        self.assertEqual(picture.outline_bounds_expected(800, 400, "ortho", 1.25), (79, 39, 720, 360))


class Checks(Pictures):
    def test_outline_from_above(self):
        right = self.drawn("right.png", ortho_outline, lambda d: bodies(d, COLOURS))
        shifted = self.drawn("shifted.png", lambda d: ortho_outline(d, shift=3))
        stray = self.drawn("stray.png", ortho_outline, lambda d: d.point((20, 20), fill=(255, 255, 255)))
        # case | arguments | status | text in standard error
        for name, args, want, said in [
            ("in place", [right], 0, ""),
            ("another zoom", ["--zoom", "1.5625", right], 1, "expected 114 85 525 394"),
            ("shifted by 3", [shifted], 1, "outline at 66 47 579 432"),
            ("shifted, wide tolerance", ["--tol", "3", shifted], 0, ""),
            ("lit pixel outside", ["--nothing-outside", stray], 1, "1 lit pixels outside"),
            ("no outline", [self.drawn("black.png")], 1, "outline at none"),
        ]:
            with self.subTest(name):
                status, _, err = run("outline", "--view", "ortho", "--zoom", "1.25", *args)
                self.assertEqual(status, want, err)
                self.assertIn(said, err)

    def test_lit_pixels_outside_the_box(self):
        # The outline from above at zoom 1.25 lights columns 63..576 and rows 47..432; a
        # pixel next to it (column 62 or 577) is not counted, one further out is.
        def dots(*points):
            return lambda draw: [draw.point(p, fill=(255, 255, 255)) for p in points]
        near = self.drawn("near.png", ortho_outline, dots((62, 240), (577, 240), (320, 46), (320, 433)))
        far = self.drawn("far.png", ortho_outline, dots((61, 240), (578, 240), (320, 45), (320, 434)))
        dim = self.drawn("dim.png", ortho_outline, lambda d: d.rectangle((0, 0, 9, 9), fill=(30, 30, 30)))
        outline_pixels = 514 * 386 - 510 * 382   # two pixels wide all round
        ortho = ["--view", "ortho", "--zoom", "1.25"]
        # case | arguments | status | text in standard output or error
        for name, args, want, said in [
            ("next to the outline", [*ortho, "--outside-box", "--more-than", "0", near], 1,
             "0 lit pixels outside the box, not more than 0"),
            ("a pixel further out", [*ortho, "--outside-box", "--more-than", "3", far], 0, "4 lit pixels outside"),
            ("no more than asked", [*ortho, "--outside-box", "--more-than", "4", far], 1,
             "4 lit pixels outside the box, not more than 4"),
            ("not lit enough", [*ortho, "--outside-box", "--more-than", "0", dim], 1, "0 lit pixels outside"),
            ("the smaller outline of another zoom", ["--view", "ortho", "--zoom", "1.5625", "--outside-box",
                                                     "--more-than", str(outline_pixels - 1), near], 0,
             f"{outline_pixels + 4} lit pixels outside"),
            ("in the whole picture", ["--more-than", str(outline_pixels + 3), near], 0,
             f"{outline_pixels + 4} lit pixels\n"),
            ("too few in the whole picture", ["--more-than", str(outline_pixels), self.drawn("o.png", ortho_outline)],
             1, f"{outline_pixels} lit pixels, not more than"),
        ]:
            with self.subTest(name):
                status, out, err = run("lit-pixels", *args)
                self.assertEqual(status, want, err)
                self.assertIn(said, out + err)

    def test_outline_seen_across_frames(self):
        # Two frames, each with one half of the outline hidden: together they show it all.
        def half(hide):
            def paint(draw):
                ortho_outline(draw)
                draw.rectangle(hide, fill=(0, 0, 0))
            return paint
        left = self.drawn("left.png", half((0, 0, 320, 480)))
        right = self.drawn("right.png", half((320, 0, 640, 480)))
        args = ["outline-seen", "--view", "ortho", "--zoom", "1.25"]
        self.assertEqual(run(*args, left, right)[0], 0)
        status, _, err = run(*args, left)
        self.assertEqual(status, 1)
        self.assertIn("edge strengths 0", err)

    def test_bodies_and_colours(self):
        many = self.drawn("many.png", ortho_outline, lambda d: bodies(d, COLOURS))
        one = self.drawn("one.png", ortho_outline, lambda d: bodies(d, COLOURS[:1]))
        few = self.drawn("few.png", ortho_outline, lambda d: bodies(d, COLOURS, count=4))
        for name, path, want, said in [
            ("12 bodies, 5 colours", many, 0, ""),
            ("one colour", one, 1, "only 1 distinct body colours"),
            ("4 bodies", few, 1, "only 4 bodies"),
        ]:
            with self.subTest(name):
                status, out, err = run("bodies", "--view", "ortho", "--zoom", "1.25", path)
                self.assertEqual(status, want, err)
                self.assertIn(said, err)
        self.assertIn("12 shapes, 5 colours", run("bodies", "--view", "ortho", "--zoom", "1.25", many)[1])

    def test_differ(self):
        base = self.drawn("a.png", lambda d: bodies(d, COLOURS))
        same = self.drawn("b.png", lambda d: bodies(d, COLOURS))
        one_off = self.drawn("c.png", lambda d: bodies(d, COLOURS), lambda d: d.point((5, 5), fill=(1, 0, 0)))
        smaller = self.drawn("d.png", size=(320, 240))
        # case | arguments | the same for the check on arrays | status | text in standard error
        for name, args, options, want, said in [
            ("same", ["--same", base, same], {"same": True}, 0, ""),
            ("one pixel", ["--same", base, one_off], {"same": True}, 1, "differ in 1 pixels"),
            ("changed", ["--more-than", "0", base, one_off], {"more_than": 0}, 0, ""),
            ("not changed", ["--more-than", "0", base, same], {"more_than": 0}, 1, "differ in 0 pixels"),
            ("other size", ["--same", base, smaller], {"same": True}, 1, "is 640x480"),
            ("other size, changed", ["--more-than", "0", base, smaller], {"more_than": 0}, 1, "320x240: pictures of two sizes"),
        ]:
            with self.subTest(name):
                answer = run("differ", *args)
                status, _, err = answer
                self.assertEqual(status, want, err)
                self.assertIn(said, err)
                first, second = args[-2:]
                self.assertEqual(on_arrays(picture.differ, picture.picture(first), picture.picture(second),
                                           names=(first, second), **options), as_printed(answer))

    def test_the_words_of_a_check_that_does_not_hold(self):
        # What was measured is told also when a check fails, and the reason names the
        # files; called on arrays, the failure keeps both, the frames named as asked.
        black = self.drawn("black.png")
        shifted = self.drawn("shifted.png", lambda d: ortho_outline(d, shift=3))
        base = self.drawn("a.png", lambda d: bodies(d, COLOURS))
        one_off = self.drawn("b.png", lambda d: bodies(d, COLOURS), lambda d: d.point((5, 5), fill=(1, 0, 0)))
        left_hidden = self.drawn("left.png", ortho_outline, lambda d: d.rectangle((0, 0, 320, 480), fill=(0, 0, 0)))
        ortho = ["--view", "ortho", "--zoom", "1.25"]
        # arguments | the check on arrays | files | what was measured | the reason, {} for the files
        for args, check, files, said, reason in [
            (["outline", *ortho], lambda f, n: picture.outline(*f, "ortho", 1.25, name=n[0]), [shifted],
             "outline 66 47 579 432, expected 63 47 576 432",
             "{}: outline at 66 47 579 432, expected 63 47 576 432 (+-1)"),
            # The outline's top and bottom rows show from column 321 to 576, less the two
            # columns of the right edge; the right edge's 386 rows less the two rows of
            # the top and bottom edges at each end.
            (["outline-seen", *ortho], lambda f, n: picture.outline_seen(f, "ortho", 1.25, names=n), [left_hidden],
             "edge strengths 0 254 382 254", "no outline at 63 47 576 432 (edge strengths 0 254 382 254, each needs 60)"),
            (["box", "--at-least", "1"], lambda f, n: picture.box(*f, at_least=1, name=n[0]), [black],
             "box score 0", "{}: box score 0, below 1"),
            (["box", "--below", "0"], lambda f, n: picture.box(*f, below=0, name=n[0]), [black],
             "box score 0", "{}: box score 0, not below 0"),
            (["shapes", "--at-least", "1"], lambda f, n: picture.shapes(*f, 1, name=n[0]), [black],
             "0 shapes", "{}: 0 shapes, fewer than 1"),
            (["lit"], lambda f, n: picture.lit(*f, name=n[0]), [black], "", "{}: all black"),
            (["lit-pixels", "--more-than", "0"], lambda f, n: picture.lit_pixels(*f, 0, name=n[0]), [black],
             "0 lit pixels", "{}: 0 lit pixels, not more than 0"),
            (["differ", "--same"], lambda f, n: picture.differ(*f, same=True, names=n), [base, one_off],
             "1 pixels differ", "{} and {} differ in 1 pixels"),
            (["differ", "--more-than", "1"], lambda f, n: picture.differ(*f, more_than=1, names=n), [base, one_off],
             "1 pixels differ", "{} and {} differ in 1 pixels, not more than 1"),
            (["window"], lambda f, n: picture.window_frames(f, name=n[0]), [black], "",
             "{}: frame 0: box outline found at 0% of its length; frame 0: bodies in fewer than 5 colours "
             "(hue bins [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0])"),
        ]:
            with self.subTest(args=args):
                want = (1, said, "picture: " + reason.format(*files))
                self.assertEqual(as_printed(run(*args, *files)), want)
                self.assertEqual(on_arrays(check, [picture.picture(f) for f in files], files), want)

    def test_box_score_of_the_default_view(self):
        corners = picture.outline_corners(640, 480, "perspective", 0.8)

        def far_face(shift):
            def paint(draw):
                points = [(x + shift, y + shift) for x, y in corners]
                draw.line(points + points[:1], fill=GREY, width=2)
            return paint
        self.assertGreaterEqual(picture.box_score(picture.picture(self.drawn("p.png", far_face(0)))), 90)
        self.assertLess(picture.box_score(picture.picture(self.drawn("q.png", far_face(12)))), 10)
        status, out, _ = run("box", "--at-least", "35", self.drawn("r.png", far_face(12)))
        self.assertEqual(status, 1)

    def test_window_animation(self):
        def frame(shift):
            image = Image.new("RGB", (640, 480))
            draw = ImageDraw.Draw(image)
            ortho_outline(draw)
            for i in range(40):
                x, y = 90 + (i % 10) * 45 + shift, 80 + (i // 10) * 80
                draw.ellipse((x, y, x + 28, y + 28), fill=COLOURS[i % 5])
            return image
        # Made as the capture tool makes its animations, whose optimised frames hold only
        # what changed: the checker must see each frame whole.
        def gif(name, shifts):
            frames = [self.save(f"{name}-{n}.png", frame(shift)) for n, shift in enumerate(shifts)]
            path = os.path.join(self.dir.name, f"{name}.gif")
            subprocess.run(["convert", "-delay", "10", "-loop", "0", *frames, "+dither", "-layers", "Optimize",
                            f"gif:{path}"], check=True)
            return path
        still, moving = gif("still", [0, 0, 0]), gif("moving", [0, 10, 20])
        base = ["window", "--view", "ortho", "--zoom", "1.25", "--frames", "3"]
        for name, args, want, said in [
            ("still as still", ["--still", still], 0, ""),
            ("still as moving", ["--moving", still], 1, "nothing moves"),
            ("moving as moving", ["--moving", moving], 0, ""),
            ("moving as still", ["--still", moving], 1, "should stand still"),
            ("frame count", ["--frames", "4", still], 1, "3 frame(s), expected 4"),
            ("another view", ["--view", "perspective", "--zoom", "0.8", still], 1, "box outline found at"),
        ]:
            with self.subTest(name):
                status, _, err = run(*base, *args)
                self.assertEqual(status, want, err)
                self.assertIn(said, err)

    def test_what_is_not_a_picture_is_refused(self):
        text = os.path.join(self.dir.name, "text.png")
        with open(text, "w", encoding="ascii") as f:
            f.write("convert: unable to open image\n")
        empty = os.path.join(self.dir.name, "empty.png")
        open(empty, "wb").close()
        missing = os.path.join(self.dir.name, "missing.png")
        good = self.drawn("good.png", ortho_outline)
        for check in (["outline"], ["outline-seen"], ["box"], ["bodies"], ["lit"],
                      ["shapes", "--at-least", "1"], ["lit-pixels", "--more-than", "0"], ["window"],
                      ["differ", good]):
            for bad in (text, empty, missing):
                with self.subTest(check=check[0], file=os.path.basename(bad)):
                    status, _, err = run(*check, bad)
                    self.assertEqual(status, 2, err)
                    self.assertIn("not a readable picture", err)


REAL_PERSPECTIVE = os.path.join(HERE, "..", "..", "docs", "kelvane.png")        # the default view
REAL_ANIMATION = os.path.join(HERE, "..", "..", "docs", "kelvane.gif")          # 30 frames of it
REAL_FROM_ABOVE = os.path.join(HERE, "fixtures", "from-above-zoom-1.25.png")   # '2' 'Z' 'Z'


def sparse_noise(rng, share):
    frame = np.zeros((480, 640, 3), dtype=np.uint8)
    chosen = rng.random((480, 640)) < share
    frame[chosen] = rng.integers(0, 256, (int(chosen.sum()), 3))
    return frame


def shifted(frame, dx, dy):
    out = np.zeros_like(frame)
    h, w = frame.shape[:2]
    out[max(dy, 0):h + min(dy, 0), max(dx, 0):w + min(dx, 0)] = \
        frame[max(-dy, 0):h - max(dy, 0), max(-dx, 0):w - max(dx, 0)]
    return out


def scaled(frame, factor):
    """The picture scaled about its centre, cut or padded back to its size."""
    h, w = frame.shape[:2]
    big = np.asarray(Image.fromarray(frame).resize((round(w * factor), round(h * factor)), Image.NEAREST))
    bh, bw = big.shape[:2]
    out = np.zeros_like(frame)
    if factor >= 1:
        y, x = (bh - h) // 2, (bw - w) // 2
        return big[y:y + h, x:x + w].copy()
    y, x = (h - bh) // 2, (w - bw) // 2
    out[y:y + bh, x:x + bw] = big
    return out


class Garbage(Pictures):
    """Every check passes on real frames of the program and fails on what garbage looks
    like: black, one flat colour, full and sparse noise, and (for the checks that judge
    where the box is) the real box shifted by 3 or 4 pixels or scaled by 5 %. The
    thresholds sit between the two (see MIN_SMOOTH, MIN_SOLID, MAX_FLAT, MIN_OUTLINE_SHARE and
    box_score): real frames measured well above them, garbage well below."""

    def setUp(self):
        super().setUp()
        rng = np.random.default_rng(13)
        self.real = {"perspective": picture.picture(REAL_PERSPECTIVE), "ortho": picture.picture(REAL_FROM_ABOVE)}
        self.noise = {
            "black": np.zeros((480, 640, 3), dtype=np.uint8),
            "flat grey": np.full((480, 640, 3), 128, dtype=np.uint8),
            "flat red": np.full((480, 640, 3), (200, 40, 40), dtype=np.uint8),
            "full noise": rng.integers(0, 256, (480, 640, 3), dtype=np.uint8),
            "10 % noise": sparse_noise(rng, 0.10),
            "20 % noise": sparse_noise(rng, 0.20),
            "30 % noise": sparse_noise(rng, 0.30),
            "1 % noise": sparse_noise(rng, 0.01),
            "0.2 % noise": sparse_noise(rng, 0.002),
        }

    def misplaced(self, view):
        real = self.real[view]
        return {"shifted 3, 3": shifted(real, 3, 3), "shifted 4, 0": shifted(real, 4, 0),
                "shifted 0, -4": shifted(real, 0, -4), "scaled 1.05": scaled(real, 1.05),
                "scaled 0.95": scaled(real, 0.95)}

    def path(self, name, frame):
        return self.save(name.replace(" ", "-").replace(",", "").replace("%", "pc") + ".png", Image.fromarray(frame))

    # check | its arguments as the tests use them | view | judges the box's place | the
    # same check called on a frame and its name
    CHECKS = [
        ("outline", ["--view", "ortho", "--zoom", "1.25"], "ortho", True,
         lambda f, name: picture.outline(f, "ortho", 1.25, name=name)),
        ("outline", [], "perspective", True, lambda f, name: picture.outline(f, name=name)),
        ("outline-seen", [], "perspective", True, lambda f, name: picture.outline_seen([f], names=[name])),
        ("outline-seen", ["--view", "ortho", "--zoom", "1.25"], "ortho", True,
         lambda f, name: picture.outline_seen([f], "ortho", 1.25, names=[name])),
        ("box", ["--at-least", "42"], "perspective", True, lambda f, name: picture.box(f, at_least=42, name=name)),
        ("window", [], "perspective", True, lambda f, name: picture.window_frames([f], name=name)),
        ("window", ["--view", "ortho", "--zoom", "1.25"], "ortho", True,
         lambda f, name: picture.window_frames([f], view="ortho", zoom=1.25, name=name)),
        ("bodies", ["--view", "ortho", "--zoom", "1.25"], "ortho", False,
         lambda f, name: picture.bodies(f, "ortho", 1.25, name=name)),
        ("shapes", ["--at-least", "10"], "perspective", False, lambda f, name: picture.shapes(f, 10, name=name)),
        ("lit", [], "perspective", False, lambda f, name: picture.lit(f, name=name)),
        ("lit-pixels", ["--more-than", "1500"], "ortho", False,
         lambda f, name: picture.lit_pixels(f, 1500, name=name)),
        ("lit-pixels", ["--view", "ortho", "--zoom", "1.25", "--outside-box", "--more-than", "500"],
         "perspective", False, lambda f, name: picture.lit_pixels(f, 500, "ortho", 1.25, outside_box=True, name=name)),
    ]

    def test_real_frames_pass_and_garbage_fails(self):
        # On the command line, and called on the frames themselves with the same answer:
        # the same status, what was measured and the reason, word for word.
        noise = {name: (self.path(name, frame), frame) for name, frame in self.noise.items()}
        for view in ("perspective", "ortho"):
            real = {"real": (self.path(f"real {view}", self.real[view]), self.real[view])}
            misplaced = {name: (self.path(f"{view} {name}", frame), frame)
                         for name, frame in self.misplaced(view).items()}
            for check, args, for_view, placed, on_frame in self.CHECKS:
                if for_view != view:
                    continue
                cases = dict(real, **noise, **(misplaced if placed else {}))
                for name, (path, frame) in cases.items():
                    with self.subTest(check=check, args=args, picture=name):
                        answer = run(check, *args, path)
                        status, out, err = answer
                        self.assertEqual(status, 0 if name == "real" else 1, f"{name}: {out} {err}")
                        self.assertEqual(on_arrays(on_frame, frame, path), as_printed(answer))

    def gif(self, name, frames):
        path = os.path.join(self.dir.name, name + ".gif")
        images = [Image.fromarray(frame) for frame in frames]
        images[0].save(path, save_all=True, append_images=images[1:], duration=100, loop=0)
        return path

    def test_animations(self):
        rng = np.random.default_rng(7)
        noise = self.gif("noise", [rng.integers(0, 256, (480, 640, 3), dtype=np.uint8) for _ in range(30)])
        sparse = self.gif("sparse", [sparse_noise(rng, 0.2) for _ in range(30)])
        args = ["window", "--frames", "30", "--moving"]
        self.assertEqual(run(*args, REAL_ANIMATION)[0], 0)
        for name, path in [("noise frames", noise), ("sparse noise frames", sparse)]:
            with self.subTest(name):
                status, out, err = run(*args, path)
                self.assertEqual(status, 1, out)
                self.assertIn("not a picture of the window", err)

    def test_garbage_cannot_be_compared(self):
        # Noise is no answer to "did the picture change": not 1 ("they differ"), but 2.
        real = self.path("real", self.real["perspective"])
        black = self.path("black", self.noise["black"])
        self.assertEqual(run("differ", "--same", real, real)[0], 0)
        self.assertEqual(run("differ", "--same", black, black)[0], 0)
        self.assertEqual(picture.count_differing(self.real["perspective"], self.real["perspective"]), 0)
        self.assertEqual(picture.count_differing(self.noise["black"], self.noise["black"]), 0)
        for name in ("flat grey", "full noise", "10 % noise", "30 % noise", "0.2 % noise"):
            garbage = self.path(name, self.noise[name])
            for args in (["--same", real, garbage], ["--more-than", "0", garbage, real]):
                with self.subTest(name=name, args=args[0]):
                    status, _, err = run("differ", *args)
                    self.assertEqual(status, 2, err)
                    self.assertIn("not a picture of the window", err)
            frames = (self.real["perspective"], self.noise[name])
            for check in (picture.count_differing, picture.differ):
                for a, b in (frames, frames[::-1]):
                    with self.subTest(name=name, check=check.__name__, garbage_first=a is frames[1]):
                        with self.assertRaisesRegex(picture.NotTheWindow, "not a picture of the window"):
                            check(a, b)

    def test_what_is_no_rgb_frame_is_refused_by_every_check_on_arrays(self):
        real = self.real["perspective"]
        # A grab as the X server gives it (four bytes a pixel), grey, float, no pixels, no array.
        bad = {"four channels": np.zeros((480, 640, 4), dtype=np.uint8), "grey": real[..., 0],
               "float": real.astype(float), "no pixels": real[:0], "an image": Image.fromarray(real)}
        checks = {
            "outline": picture.outline, "box": picture.box, "bodies": picture.bodies, "lit": picture.lit,
            "outline_seen": lambda f: picture.outline_seen([real, f]),
            "shapes": lambda f: picture.shapes(f, 1), "lit_pixels": lambda f: picture.lit_pixels(f, 0),
            "window_frames": lambda f: picture.window_frames([real, f], 2),
            "differ": lambda f: picture.differ(real, f), "differ, first": lambda f: picture.differ(f, real),
            "count_differing": lambda f: picture.count_differing(real, f),
        }
        for (check, call), (what, frame) in itertools.product(checks.items(), bad.items()):
            with self.subTest(check=check, frame=what):
                with self.assertRaisesRegex(picture.Unreadable, "not an RGB picture"):
                    call(frame)
        for name, call, error, said in [
            ("other sizes", lambda: picture.count_differing(real, real[:240, :320]), picture.Failed,
             "^the first picture is 640x480, the second picture 320x240: pictures of two sizes cannot be compared"),
            ("no frames", lambda: picture.outline_seen([]), picture.Unreadable, "no frames"),
            ("no such view", lambda: picture.outline(real, view="Ortho"), ValueError, "no view 'Ortho'"),
            ("moving and still", lambda: picture.window_frames([real], moving=True, still=True), ValueError,
             "both moving and still"),
            ("named by default", lambda: picture.lit(self.noise["black"]), picture.Failed, "^the picture: all black$"),
        ]:
            with self.subTest(name):
                with self.assertRaisesRegex(error, said):
                    call()


    def test_hue_bins_are_those_of_colorsys(self):
        # The bins are counted on whole arrays; the standard library's rgb_to_hsv, pixel by
        # pixel, is the reference: on real frames, and on every colour with channels in
        # steps of 5, ties between the largest channels included.
        import colorsys
        steps = np.arange(0, 256, 5)
        every = np.array(np.meshgrid(steps, steps, steps)).reshape(3, -1).T.astype(np.uint8)
        frames = [self.real["perspective"], self.real["ortho"], every.reshape(1, -1, 3)]
        for n, frame in enumerate(frames):
            pixels = frame.reshape(-1, 3).astype(int)
            coloured = pixels[pixels.max(axis=1) > pixels.min(axis=1)]
            want = [int(colorsys.rgb_to_hsv(*(c / 255 for c in p))[0] * 12) % 12 for p in coloured]
            got = picture.hue_twelfths(coloured).tolist()
            wrong = [(tuple(p), g, w) for p, g, w in zip(coloured.tolist(), got, want) if g != w]
            with self.subTest(frame=n):
                self.assertFalse(wrong, f"{len(wrong)} of {len(want)} pixels in another bin, as (colour, got, "
                                 f"want): {wrong[:5]}")

    def test_a_window_not_yet_drawn_after_growing_is_a_picture_of_the_window(self):
        # Grown from 1 x 1, the window shows the old frame's pixel (or the corner of a
        # one-pixel column) on black until the program redraws it; comparing it with the
        # frame drawn next is how a test sees that redraw.
        dot = np.zeros((480, 640, 3), dtype=np.uint8)
        dot[0, 0] = (90, 90, 90)
        corner = np.zeros((480, 640, 3), dtype=np.uint8)
        corner[478:480, 0] = corner[479, 1] = (200, 40, 40)
        real = self.path("real", self.real["perspective"])
        for name, frame in (("one pixel", dot), ("a corner", corner)):
            with self.subTest(name):
                self.assertIsNone(picture.garbage(frame))
                path = self.path(name, frame)
                self.assertEqual(run("differ", "--more-than", "1000", path, real)[0], 0)
                self.assertEqual(run("differ", "--same", path, path)[0], 0)
        self.assertEqual(run("differ", "--same", self.path("one pixel", dot), self.path("a corner", corner))[0], 1)
        self.assertEqual(picture.count_differing(dot, corner), 4)   # (0, 0) against three in the corner

    def test_a_body_close_to_the_camera_is_a_picture_of_the_window(self):
        # A body just above the camera covers most of the window with its flat faces; the
        # soak's pictures show such frames, and they can be compared like any other.
        real = self.real["perspective"]
        near = real.copy()
        near[20:470, 10:630] = (180, 60, 60)
        near[200:470, 320:630] = (120, 40, 40)
        self.assertIsNone(picture.garbage(near))
        real_path, near_path = self.path("real", real), self.path("near body", near)
        self.assertEqual(run("differ", "--more-than", "1000", real_path, near_path)[0], 0)
        self.assertEqual(run("lit", near_path)[0], 0)


class Command(Pictures):
    def test_exit_status_of_the_script(self):
        good = self.drawn("good.png", ortho_outline)
        text = os.path.join(self.dir.name, "text.png")
        with open(text, "w", encoding="ascii") as f:
            f.write("0\n")
        for name, args, want in [("holds", ["lit", good], 0), ("does not hold", ["lit", self.drawn("black.png")], 1),
                                 ("unreadable", ["lit", text], 2), ("no such check", ["sharpness", good], 2)]:
            with self.subTest(name):
                result = subprocess.run([CHECKER, *args], capture_output=True, text=True, check=False)
                self.assertEqual(result.returncode, want, result.stderr)

    def test_a_broken_checker_says_so_with_a_status_of_its_own(self):
        # Imaging libraries that fail to load (as a missing numpy does), and a fault
        # inside a check: status 3, never the 1 of "the check does not hold".
        good = self.drawn("good.png", ortho_outline)
        broken = os.path.join(self.dir.name, "broken")
        os.mkdir(broken)
        with open(os.path.join(broken, "numpy.py"), "w", encoding="ascii") as f:
            f.write("raise ImportError('simulated: no numpy here')\n")
        result = subprocess.run([CHECKER, "lit", good], capture_output=True, text=True, check=False,
                                env=dict(os.environ, PYTHONPATH=broken))
        self.assertEqual(result.returncode, 3, result.stderr)
        self.assertIn("simulated: no numpy here", result.stderr)
        # One that imports the module gets an ImportError instead, not its process ended.
        imported = subprocess.run([sys.executable, "-c", "import picture"], capture_output=True, text=True,
                                  check=False,
                                  env=dict(os.environ, PYTHONPATH=f"{broken}:{TOOLS}", PYTHONDONTWRITEBYTECODE="1"))
        self.assertEqual(imported.returncode, 1, imported.stderr)
        self.assertIn("ImportError: cannot load the imaging libraries (simulated: no numpy here)", imported.stderr)
        real = picture.lit_mask
        picture.lit_mask = lambda frame: 1 / 0
        try:
            status, _, err = run("lit", good)
        finally:
            picture.lit_mask = real
        self.assertEqual(status, 3, err)
        self.assertIn("internal error in lit: ZeroDivisionError", err)


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/python3
"""Judges pictures of the program's window: where the box outline is, against where the
camera puts it; what is lit outside it; the bodies and their colours; whether two
pictures differ.

From Python, in the caller's own process, the checks take frames: RGB arrays of uint8,
shaped (height, width, 3), as a grab of the window gives them.

    import picture
    said = picture.outline(frame, view="ortho", zoom=1.25)   # what was measured

Each returns the text it measured and raises Failed when it does not hold (what it
measured kept in its `measured`), NotTheWindow when a frame to compare is noise or one
flat colour, Unreadable when a frame is no RGB picture (two to compare that differ in size
fail the check, naming both sizes),
ValueError for options that cannot be (a view it does not know, frames both moving and
still). `name` (or `names`) says which picture a reason is about. Importing the module
without numpy or PIL raises ImportError; run as a script, it exits with status 3 instead.

From the command line, on files, the same checks (the command line is an adapter over
them that reads the files and passes their names):

Usage: picture.py CHECK [options] FILE...   (picture.py CHECK -h for each check's options)

Exit status: 0 when the check holds, 1 when it does not, 2 when a file cannot be read as
a picture, or as one of the window where two are compared, or the options are wrong, 3 when the checker itself breaks (a library missing,
an error of its own): only 0 and 1 are answers. The reason goes to standard error, what
was measured to standard output.

The system interpreter on purpose: the imaging libraries are Debian's packages
(python3-pil, python3-numpy), which another python3 on PATH may lack.
"""
import argparse
import math
import sys

BROKEN = 3
try:
    import numpy as np
    from PIL import Image, ImageSequence, UnidentifiedImageError
except Exception as missing:  # noqa: BLE001 -- any failure here is the checker's own
    WHY = (f"cannot load the imaging libraries ({missing}); install python3-numpy and "
           "python3-pil (tools/deps.sh test)")
    if __name__ != "__main__":
        raise ImportError(WHY) from missing
    print(f"picture: {WHY}", file=sys.stderr)
    sys.exit(BROKEN)

# The box and the camera the program is built with: the box spans +-BOX on each axis,
# the eye sits below it, 45 degrees of vertical field of view per unit of zoom.
BOX = (20.0, 15.0, 50.0)
EYE = (0.0, float(np.float32(BOX[1] * -0.05)), float(np.float32(BOX[2] * -1.1)))
FOV_PER_ZOOM = 45.0
NEAR = 0.1
LIT = 30            # a pixel is lit when a channel exceeds 12 % of full scale
DEFAULT = ("perspective", 0.8)
# What every picture of the window looks like, and garbage does not. Measured on frames
# of the program (perspective at zoom 0.8 and 0.64, from above at 1 and 1.25): 94 to 97 %
# of the pixels equal their right neighbour (the ground is black, the bodies flat shaded)
# and at least 99.7 % of the lit pixels have two lit neighbours of their four (bodies are
# filled, lines two pixels wide). A body passing close to the camera may cover most of
# the window: its faces are flat too (99.6 % equal neighbours with one over 90 % of a
# frame), so how much of the window is lit says nothing. Full noise has no equal
# neighbours (0 %); sparse noise of 10 to 30 % has, but its lit pixels stand alone (5 to
# 35 % with two lit neighbours); one flat lit colour covers everything. A window just
# grown from one pixel shows, until the program redraws it, the old frame's pixel or
# two on black: a few lit pixels that stand alone are a window not yet drawn, not noise,
# so lit pixels are judged for standing alone only from MIN_NOISE_SHARE of the picture
# (307 pixels at 640 x 480; sparse noise of 1 % lights 3072).
MIN_SMOOTH = 0.6
MIN_SOLID = 0.8
MAX_FLAT = 0.99
MIN_NOISE_SHARE = 0.001
# Share of points along the outline with a light pixel within one pixel: 1.0 on every
# frame measured; the box shifted by 3 or 4 pixels, or scaled by 5 %, reaches 0.67.
MIN_OUTLINE_SHARE = 0.85


PICTURE = "the picture"   # what a reason calls a frame that has no name of its own
VIEWS = ("perspective", "ortho")


class NotTheWindow(Exception):
    """A readable picture that cannot be one of the window: noise, or one flat colour."""


class Unreadable(Exception):
    pass


class Failed(Exception):
    """A check that does not hold: the reason, and what it measured (as when it holds)."""

    def __init__(self, reason, measured=""):
        super().__init__(reason)
        self.measured = measured


# ---- the camera ----------------------------------------------------------------------------

def _perspective(fovy, aspect, near, far):
    f = 1.0 / math.tan(math.radians(fovy) / 2.0)
    return np.array([[f / aspect, 0, 0, 0],
                     [0, f, 0, 0],
                     [0, 0, (far + near) / (near - far), 2 * far * near / (near - far)],
                     [0, 0, -1, 0]])


def _look_at(eye, centre, up):
    eye, centre, up = (np.array(v, dtype=float) for v in (eye, centre, up))
    forward = centre - eye
    forward /= np.linalg.norm(forward)
    side = np.cross(forward, up)
    side /= np.linalg.norm(side)
    upward = np.cross(side, forward)
    rotation = np.identity(4)
    rotation[0, :3], rotation[1, :3], rotation[2, :3] = side, upward, -forward
    translation = np.identity(4)
    translation[:3, 3] = -eye
    return rotation @ translation


def project(point, width, height, view="perspective", zoom=0.8):
    """Where a world point lands in a picture of width x height, in pixels from the top
    left corner (pixel (i, j) covers i..i+1, j..j+1)."""
    if view == "perspective":
        corner = np.array(BOX) - np.array(EYE)
        matrix = (_perspective(FOV_PER_ZOOM * zoom, width / height, NEAR, float(np.linalg.norm(corner)))
                  @ _look_at(EYE, (0, 0, 0), (0, 0, 1)))
        clip = matrix @ np.array([*point, 1.0])
        ndc = clip[:2] / clip[3]
    else:
        ndc = np.array([point[0] / (BOX[0] * zoom), point[1] / (BOX[1] * zoom)])
    return (ndc[0] + 1) * width / 2, height - (ndc[1] + 1) * height / 2


def outline_corners(width, height, view, zoom):
    """The corners of the outline the picture shows: the far face of the box (z = +BOX)
    in the perspective view, its x-y extent from above; clockwise from the top left."""
    x, y, z = BOX
    # Screen up is world -y in perspective and +y from above.
    ys = (-y, y) if view == "perspective" else (y, -y)
    points = [(-x, ys[0], z), (x, ys[0], z), (x, ys[1], z), (-x, ys[1], z)]
    return [project(p, width, height, view, zoom) for p in points]


def outline_bounds_expected(width, height, view, zoom):
    """The outermost pixel columns and rows of the outline "left top right bottom": a
    2-pixel line at p lights the pixels whose centres lie within 1 of it."""
    (x0, y0), (x1, y1), (x2, y2), (x3, y3) = outline_corners(width, height, view, zoom)
    low = lambda p: math.floor(p - 1.5) + 1
    high = lambda p: math.ceil(p + 0.5) - 1
    return (low((x0 + x3) / 2), low((y0 + y1) / 2), high((x1 + x2) / 2), high((y2 + y3) / 2))


# ---- reading -----------------------------------------------------------------------------

def frames_of(path):
    """Every frame of a PNG or GIF as an RGB array (height, width, 3), GIF frames whole."""
    try:
        with Image.open(path) as image:
            frames = [np.asarray(frame.convert("RGB")) for frame in ImageSequence.Iterator(image)]
    except (OSError, UnidentifiedImageError, SyntaxError, ValueError) as error:
        raise Unreadable(f"{path}: not a readable picture ({error})") from error
    if not frames or frames[0].size == 0:
        raise Unreadable(f"{path}: holds no pixels")
    return frames


def picture(path):
    frames = frames_of(path)
    if len(frames) != 1:
        raise Unreadable(f"{path}: {len(frames)} frames, expected one picture")
    return frames[0]


def lit_mask(frame):
    # A channel at a time: ten times faster than the maximum over the last axis.
    return (frame[..., 0] > LIT) | (frame[..., 1] > LIT) | (frame[..., 2] > LIT)


def packed_colours(frame):
    """Each pixel's colour as one number, 0xRRGGBB: pixels compared in one step."""
    return (frame[..., 0].astype(np.uint32) << 16) | (frame[..., 1].astype(np.uint32) << 8) | frame[..., 2]


def smooth_solid_flat(frame):
    """The share of pixels equal to their right neighbour; the share of lit pixels with at
    least two lit neighbours among their four (1.0 when fewer than MIN_NOISE_SHARE of the
    pixels are lit); and the share of
    the most common colour when that colour is lit (0 when it is unlit)."""
    packed = packed_colours(frame)
    smooth = float((packed[:, 1:] == packed[:, :-1]).mean())
    lit = lit_mask(frame)
    padded = np.pad(lit, 1)
    neighbours = (padded[:-2, 1:-1].astype(int) + padded[2:, 1:-1] + padded[1:-1, :-2] + padded[1:-1, 2:])
    count = int(lit.sum())
    solid = float((neighbours[lit] >= 2).sum()) / count if count >= MIN_NOISE_SHARE * lit.size else 1.0
    top, share = most_common_colour(packed)
    top_lit = max((top >> shift) & 0xFF for shift in (16, 8, 0)) > LIT
    return smooth, solid, share if top_lit else 0.0


def most_common_colour(packed):
    """The most common of the packed colours and its share of them. A colour that covers
    more than half the frame is its median, found without sorting the frame (a picture of
    the window is mostly its black ground); only otherwise are all the colours counted."""
    packed = packed.ravel()
    median = int(np.partition(packed, packed.size // 2)[packed.size // 2])
    share = float(np.count_nonzero(packed == median)) / packed.size
    if share > 0.5:
        return median, share
    colours, counts = np.unique(packed, return_counts=True)
    top = int(counts.argmax())
    return int(colours[top]), float(counts[top]) / packed.size


def garbage(frame):
    """Why a frame cannot be a picture of the window, or None."""
    smooth, solid, flat = smooth_solid_flat(frame)
    if flat >= MAX_FLAT:
        return f"{flat:.1%} of it is one lit colour (a picture of the window is never one flat colour)"
    if smooth < MIN_SMOOTH:
        return (f"only {smooth:.1%} of its pixels equal their neighbour (noise; a picture of the "
                f"window has at least {MIN_SMOOTH:.0%})")
    if solid < MIN_SOLID:
        return (f"only {solid:.1%} of its lit pixels have two lit neighbours (noise; a picture of the "
                f"window has at least {MIN_SOLID:.0%})")
    return None


def rgb_frame(frame, name=PICTURE):
    """The frame, when it is an RGB picture: a uint8 array (height, width, 3) with pixels."""
    if (isinstance(frame, np.ndarray) and frame.dtype == np.uint8 and frame.ndim == 3
            and frame.shape[2] == 3 and frame.size):
        return frame
    what = f"a {frame.dtype} array of shape {frame.shape}" if isinstance(frame, np.ndarray) else type(frame).__name__
    raise Unreadable(f"{name}: not an RGB picture ({what}, not uint8 of shape (height, width, 3))")


def window_frame(frame, name=PICTURE):
    """The frame; a check fails on one that cannot be of the window."""
    why = garbage(rgb_frame(frame, name))
    if why:
        raise Failed(f"{name}: not a picture of the window: {why}")
    return frame


def comparable_frame(frame, name=PICTURE):
    """A frame to compare: black or one of the window. Noise or a flat colour is no
    answer to "did the picture change", so it cannot be compared at all."""
    why = garbage(rgb_frame(frame, name))
    if why:
        raise NotTheWindow(f"{name}: not a picture of the window: {why}")
    return frame


# ---- the outline -------------------------------------------------------------------------

def thin_line_counts(frame):
    """Per row, the lit pixels with unlit pixels 5 rows above and below (horizontal
    lines); per column, those with unlit pixels 5 columns left and right. Solid bodies
    hardly count, the box edges do."""
    lit = lit_mask(frame)
    across_rows = lit & ~np.roll(lit, 5, axis=0) & ~np.roll(lit, -5, axis=0)
    across_cols = lit & ~np.roll(lit, 5, axis=1) & ~np.roll(lit, -5, axis=1)
    return across_rows.sum(axis=1), across_cols.sum(axis=0)


def outline_bounds(frame, min_length):
    rows, cols = thin_line_counts(frame)
    strong_rows, strong_cols = np.flatnonzero(rows >= min_length), np.flatnonzero(cols >= min_length)
    if strong_rows.size == 0 or strong_cols.size == 0:
        return None
    return (int(strong_cols[0]), int(strong_rows[0]), int(strong_cols[-1]), int(strong_rows[-1]))


def edge_strengths(frame, bounds, tol):
    """For each edge of "left top right bottom", the longest thin line within tol pixels."""
    rows, cols = thin_line_counts(frame)
    best = lambda counts, at: int(counts[max(at - tol, 0):at + tol + 1].max(initial=0))
    left, top, right, bottom = bounds
    return best(cols, left), best(rows, top), best(cols, right), best(rows, bottom)


def box_score(frame, view="perspective", zoom=0.8):
    """Percentage of sample points along the outline's four edges at which the picture
    shows a thin bright line: bright within 1 pixel across the edge, dark 7 pixels to
    either side, which is what a 2-pixel edge looks like and a body does not. Frames of
    the default view score 48 to 98; the box shifted by 3 or 4 pixels scores 0 to 35,
    scaled by 5 % 0 (a threshold of 42 splits the two)."""
    grey = np.asarray(Image.fromarray(frame).convert("L"), dtype=int)
    height, width = grey.shape

    def lit(x, y):
        x, y = int(math.floor(x + 0.5)), int(math.floor(y + 0.5))
        return grey[y, x] if 0 <= x < width and 0 <= y < height else 0

    corners = outline_corners(width, height, view, zoom)
    hits = samples = 0
    for (ax, ay), (bx, by) in zip(corners, corners[1:] + corners[:1]):
        nx, ny = by - ay, ax - bx
        n = math.hypot(nx, ny)
        nx, ny = nx / n, ny / n
        for i in range(1, 20):
            t = 0.05 + 0.9 * i / 20
            x, y = ax + t * (bx - ax), ay + t * (by - ay)
            samples += 1
            near = any(lit(x + k * nx, y + k * ny) > 80 for k in range(-1, 2))
            hits += near and lit(x + 7 * nx, y + 7 * ny) < 40 and lit(x - 7 * nx, y - 7 * ny) < 40
    return int(100 * hits / samples)


def outline_share(frame, view, zoom, brightness=150):
    """Share of points along the outline with a light pixel within 1 pixel."""
    height, width, _ = frame.shape
    light = frame.max(axis=2) >= brightness
    corners = outline_corners(width, height, view, zoom)
    hits = total = 0
    for (x0, y0), (x1, y1) in zip(corners, corners[1:] + corners[:1]):
        steps = int(max(abs(x1 - x0), abs(y1 - y0)) / 4)
        for s in range(1, steps):
            t = 0.1 + 0.8 * s / steps
            x, y = round(x0 + (x1 - x0) * t), round(y0 + (y1 - y0) * t)
            total += 1
            hits += bool(light[max(y - 1, 0):y + 2, max(x - 1, 0):x + 2].any())
    return hits / total if total else 0.0


# ---- bodies ------------------------------------------------------------------------------

def lit_shapes(frame, min_area):
    """Separate lit shapes (8-connected), largest first: (area, (r, g, b) mean, (left,
    top, right, bottom))."""
    lit = lit_mask(frame)
    height, width = lit.shape
    label = np.full(lit.shape, -1, dtype=np.int64)
    shapes = []
    for start in zip(*np.nonzero(lit)):
        if label[start] >= 0:
            continue
        label[start] = len(shapes)
        stack, members = [start], []
        while stack:
            y, x = stack.pop()
            members.append((y, x))
            for dy in (-1, 0, 1):
                for dx in (-1, 0, 1):
                    v, u = y + dy, x + dx
                    if 0 <= v < height and 0 <= u < width and lit[v, u] and label[v, u] < 0:
                        label[v, u] = len(shapes)
                        stack.append((v, u))
        ys, xs = np.array(members).T
        colour = tuple(int(c) for c in frame[ys, xs].mean(axis=0))
        shapes.append((len(members), colour, (int(xs.min()), int(ys.min()), int(xs.max()), int(ys.max()))))
    return sorted((s for s in shapes if s[0] >= min_area), key=lambda s: -s[0])


def distinct_colours(colours, apart):
    """Colours that differ from every one kept before by more than `apart` in some channel."""
    kept = []
    for colour in colours:
        if all(max(abs(a - b) for a, b in zip(colour, seen)) > apart for seen in kept):
            kept.append(colour)
    return kept


def hue_bins(frame):
    """Pixels per 30-degree hue bin among the coloured pixels that are not the box edges
    (one pale green at any brightness)."""
    pixels = frame.reshape(-1, 3).astype(int)
    r, g, b = pixels.T
    top, bottom = pixels.max(axis=1), pixels.min(axis=1)
    edge = (abs(r - b) <= 8) & (g > r)
    keep = (top >= 80) & (top - bottom >= 25) & ~edge
    return [int(count) for count in np.bincount(hue_twelfths(pixels[keep]), minlength=12)]


def hue_twelfths(pixels):
    """For each pixel (none grey), the 30-degree bin of its hue: colorsys.rgb_to_hsv's
    arithmetic step by step, on whole arrays."""
    r, g, b = (pixels.T / 255.0)
    maxc, minc = np.maximum(np.maximum(r, g), b), np.minimum(np.minimum(r, g), b)
    rangec = maxc - minc
    rc, gc, bc = (maxc - r) / rangec, (maxc - g) / rangec, (maxc - b) / rangec
    h = np.where(r == maxc, bc - gc, np.where(g == maxc, 2.0 + rc - bc, 4.0 + gc - rc))
    hue = np.mod(h / 6.0, 1.0)
    return (hue * 12).astype(int) % 12


# ---- checks on frames ------------------------------------------------------------------

def bounds_text(bounds):
    return "none" if bounds is None else " ".join(map(str, bounds))


def within(got, want, tol):
    return got is not None and all(abs(a - b) <= tol for a, b in zip(got, want))


def known_view(view):
    # Anything but "perspective" projects as from above: a misspelt view would judge the
    # picture against the wrong box.
    if view not in VIEWS:
        raise ValueError(f"no view {view!r}: {' or '.join(VIEWS)}")
    return view


def lit_outside_box(frame, view, zoom):
    """The lit pixels outside the outline as the camera puts it: the outline's pixels and
    one more on each side do not count, so a line a pixel off is not taken for a stray."""
    height, width, _ = frame.shape
    left, top, right, bottom = outline_bounds_expected(width, height, view, zoom)
    lit = lit_mask(frame)
    lit[max(top - 1, 0):bottom + 2, max(left - 1, 0):right + 2] = False
    return lit


def outline(frame, view="perspective", zoom=0.8, tol=1, min_length=100, nothing_outside=False, name=PICTURE):
    """The outermost thin lines lie where the camera puts the box (and, with
    nothing_outside, nothing is lit outside it)."""
    frame = window_frame(frame, name)
    height, width, _ = frame.shape
    want = outline_bounds_expected(width, height, known_view(view), zoom)
    got = outline_bounds(frame, min_length)
    said = f"outline {bounds_text(got)}, expected {bounds_text(want)}"
    if not within(got, want, tol):
        raise Failed(f"{name}: outline at {bounds_text(got)}, expected {bounds_text(want)} (+-{tol})", said)
    if nothing_outside:
        outside = int(lit_outside_box(frame, view, zoom).sum())
        if outside:
            raise Failed(f"{name}: {outside} lit pixels outside the box", said)
    return said


def outline_seen(frames, view="perspective", zoom=0.8, tol=2, min_length=60, names=None):
    """The best strength of each edge over frames taken a moment apart: bodies pass in
    front of the far edges in the perspective view, but they move and the box does not.
    The frames (any iterable) are judged in turn; `names` defaults to "frame N"."""
    known_view(view)
    best, want = [0, 0, 0, 0], None
    for n, frame in enumerate(frames):
        frame = window_frame(frame, f"frame {n}" if names is None else names[n])
        height, width, _ = frame.shape
        want = outline_bounds_expected(width, height, view, zoom)
        best = [max(a, b) for a, b in zip(best, edge_strengths(frame, want, tol))]
    if want is None:
        raise Unreadable("no frames to judge")
    strengths = " ".join(map(str, best))
    said = f"edge strengths {strengths}"
    if min(best) < min_length:
        raise Failed(f"no outline at {bounds_text(want)} (edge strengths {strengths}, each needs {min_length})",
                     said)
    return said


def box(frame, view="perspective", zoom=0.8, at_least=None, below=None, name=PICTURE):
    """The box score (see box_score), at least `at_least` and below `below` where given."""
    score = box_score(window_frame(frame, name), known_view(view), zoom)
    said = f"box score {score}"
    if at_least is not None and score < at_least:
        raise Failed(f"{name}: box score {score}, below {at_least}", said)
    if below is not None and score >= below:
        raise Failed(f"{name}: box score {score}, not below {below}", said)
    return said


def bodies(frame, view="perspective", zoom=0.8, min_area=40, margin=6, shapes=10, colours=4, apart=40,
           name=PICTURE):
    """At least `shapes` separate bodies inside the box, `margin` pixels clear of the
    outline, in at least `colours` colours `apart` in some channel."""
    frame = window_frame(frame, name)
    height, width, _ = frame.shape
    left, top, right, bottom = outline_bounds_expected(width, height, known_view(view), zoom)
    inside = [s for s in lit_shapes(frame, min_area)
              if s[2][0] > left + margin and s[2][1] > top + margin
              and s[2][2] < right - margin and s[2][3] < bottom - margin]
    distinct = distinct_colours([s[1] for s in inside], apart)
    said = f"{len(inside)} shapes, {len(distinct)} colours"
    if len(inside) < shapes:
        raise Failed(f"{name}: only {len(inside)} bodies inside the box: {inside}", said)
    if len(distinct) < colours:
        raise Failed(f"{name}: only {len(distinct)} distinct body colours: {distinct}", said)
    return said


def shapes(frame, at_least, min_area=40, name=PICTURE):
    """At least `at_least` separate lit shapes of `min_area` pixels."""
    count = len(lit_shapes(window_frame(frame, name), min_area))
    said = f"{count} shapes"
    if count < at_least:
        raise Failed(f"{name}: {count} shapes, fewer than {at_least}", said)
    return said


def lit(frame, name=PICTURE):
    """A drawn frame: something lit, on the window's ground. Measures nothing ("")."""
    if not lit_mask(window_frame(frame, name)).any():
        raise Failed(f"{name}: all black")
    return ""


def lit_pixels(frame, more_than, view="perspective", zoom=0.8, outside_box=False, name=PICTURE):
    """More than `more_than` lit pixels, in the whole frame or outside the box's outline."""
    frame = window_frame(frame, name)
    shown = lit_outside_box(frame, known_view(view), zoom) if outside_box else lit_mask(frame)
    count, where = int(shown.sum()), " outside the box" if outside_box else ""
    said = f"{count} lit pixels{where}"
    if count <= more_than:
        raise Failed(f"{name}: {count} lit pixels{where}, not more than {more_than}", said)
    return said


PAIR = ("the first picture", "the second picture")


def differing(a, b, names):
    """The pixels two frames differ in. Frames of two sizes are two pictures, not one (a
    window resized between them): a check compares them no further, and fails."""
    if a.shape != b.shape:
        sizes = f"{a.shape[1]}x{a.shape[0]}", f"{b.shape[1]}x{b.shape[0]}"
        raise Failed(f"{names[0]} is {sizes[0]}, {names[1]} {sizes[1]}: pictures of two sizes cannot be "
                     "compared pixel by pixel", f"sizes {sizes[0]} and {sizes[1]}")
    return int((a != b).any(axis=2).sum())


def count_differing(a, b, names=PAIR):
    """The number of pixels two comparable frames of one size differ in."""
    return differing(comparable_frame(a, names[0]), comparable_frame(b, names[1]), names)


def differ(a, b, same=False, more_than=None, names=PAIR):
    """How many pixels two frames differ in: none when `same`, more than `more_than`
    where given."""
    count = count_differing(a, b, names)
    said = f"{count} pixels differ"
    if same and count:
        raise Failed(f"{names[0]} and {names[1]} differ in {count} pixels", said)
    if more_than is not None and count <= more_than:
        raise Failed(f"{names[0]} and {names[1]} differ in {count} pixels, not more than {more_than}", said)
    return said


def window_frames(frames, frames_expected=1, size="640x480", view="perspective", zoom=0.8, moving=False,
                  still=False, name="the frames"):
    """A saved picture or animation of the window: its size ("WIDTHxHEIGHT") and number of
    frames, and in each frame the outline where the camera puts it and bodies in several
    colours; with `moving` the last frame differs from the first, with `still` none does."""
    if moving and still:
        raise ValueError("an animation cannot be both moving and still")
    known_view(view)
    frames = [rgb_frame(frame, f"{name}: frame {n}") for n, frame in enumerate(frames)]
    problems = []
    if len(frames) != frames_expected:
        problems.append(f"{len(frames)} frame(s), expected {frames_expected}")
    sizes = sorted({f"{f.shape[1]}x{f.shape[0]}" for f in frames})
    if sizes != [size]:
        problems.append(f"size {sizes}, expected {size}")
    if problems:
        raise Failed(f"{name}: " + "; ".join(problems))
    for n, frame in enumerate(frames):
        problems += frame_problems(n, frame, view, zoom)
    if moving and len(frames) > 1 and differing(frames[0], frames[-1], (name,) * 2) < 1000:
        problems.append("the first and last frames are nearly the same: nothing moves")
    if still and any(differing(frame, frames[0], (name,) * 2) for frame in frames):
        problems.append("the frames differ, but the animation should stand still")
    if problems:
        raise Failed(f"{name}: " + "; ".join(problems))
    return f"{name}: {len(frames)} frame(s) of {size}, outline and bodies seen"


def frame_problems(n, frame, view, zoom):
    """What frame n of a saved animation lacks: being a picture of the window, the outline
    where the camera puts it, bodies in five colours."""
    why = garbage(frame)
    if why:
        return [f"frame {n}: not a picture of the window: {why}"]
    problems = []
    share = outline_share(frame, view, zoom)
    if share < MIN_OUTLINE_SHARE:
        problems.append(f"frame {n}: box outline found at {share:.0%} of its length")
    bins = hue_bins(frame)
    if sum(1 for count in bins if count >= 100) < 5:
        problems.append(f"frame {n}: bodies in fewer than 5 colours (hue bins {bins})")
    return problems


# ---- the command line: files read, their names passed ----------------------------------

def check_outline(args):
    return outline(picture(args.file), args.view, args.zoom, args.tol, args.min_length, args.nothing_outside,
                   name=args.file)


def check_outline_seen(args):
    # Read one by one as they are judged: the first file that fails is the one told.
    return outline_seen((picture(path) for path in args.files), args.view, args.zoom, args.tol,
                        args.min_length, names=args.files)


def check_box(args):
    return box(picture(args.file), args.view, args.zoom, args.at_least, args.below, name=args.file)


def check_bodies(args):
    return bodies(picture(args.file), args.view, args.zoom, args.min_area, args.margin, args.shapes,
                  args.colours, args.apart, name=args.file)


def check_shapes(args):
    return shapes(picture(args.file), args.at_least, args.min_area, name=args.file)


def check_lit(args):
    return lit(picture(args.file), name=args.file)


def check_lit_pixels(args):
    return lit_pixels(picture(args.file), args.more_than, args.view, args.zoom, args.outside_box,
                      name=args.file)


def check_differ(args):
    first = picture(args.first)
    try:
        second = picture(args.second)
    except Unreadable:
        # Each file is judged as it is read: a first that is noise is the fault told.
        comparable_frame(first, args.first)
        raise
    return differ(first, second, args.same, args.more_than, names=(args.first, args.second))


def check_window(args):
    return window_frames(frames_of(args.file), args.frames, args.size, args.view, args.zoom, args.moving,
                         args.still, name=args.file)


def parser():
    top = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    checks = top.add_subparsers(dest="check", required=True)

    def check(name, run, help_text, view=True):
        sub = checks.add_parser(name, help=help_text, description=help_text)
        sub.set_defaults(run=run)
        if view:
            sub.add_argument("--view", choices=("perspective", "ortho"), default=DEFAULT[0])
            sub.add_argument("--zoom", type=float, default=DEFAULT[1])
        return sub

    sub = check("outline", check_outline, "the outermost thin lines lie where the camera puts the box")
    sub.add_argument("file")
    sub.add_argument("--tol", type=int, default=1)
    sub.add_argument("--min-length", type=int, default=100)
    sub.add_argument("--nothing-outside", action="store_true", help="and nothing lit outside it")

    sub = check("outline-seen", check_outline_seen,
                "over a few frames, each edge of the outline shows where the camera puts it")
    sub.add_argument("files", nargs="+")
    sub.add_argument("--tol", type=int, default=2)
    sub.add_argument("--min-length", type=int, default=60)

    sub = check("box", check_box, "the box score of a picture (see box_score)")
    sub.add_argument("file")
    sub.add_argument("--at-least", type=int)
    sub.add_argument("--below", type=int)

    sub = check("bodies", check_bodies, "separate bodies inside the box, and their colours")
    sub.add_argument("file")
    sub.add_argument("--min-area", type=int, default=40)
    sub.add_argument("--margin", type=int, default=6, help="pixels kept clear of the outline")
    sub.add_argument("--shapes", type=int, default=10, help="at least this many bodies")
    sub.add_argument("--colours", type=int, default=4, help="at least this many colours")
    sub.add_argument("--apart", type=int, default=40, help="channel difference that tells colours apart")

    sub = check("shapes", check_shapes, "at least so many separate lit shapes", view=False)
    sub.add_argument("file")
    sub.add_argument("--min-area", type=int, default=40)
    sub.add_argument("--at-least", type=int, required=True)

    sub = check("lit", check_lit, "the picture is not all black", view=False)
    sub.add_argument("file")

    sub = check("lit-pixels", check_lit_pixels,
                "more than so many lit pixels, in the whole picture or outside the box's outline")
    sub.add_argument("file")
    sub.add_argument("--more-than", type=int, required=True)
    sub.add_argument("--outside-box", action="store_true",
                     help="count only those outside the outline where the camera puts it")

    sub = check("differ", check_differ, "how many pixels two pictures of one size differ in", view=False)
    sub.add_argument("first")
    sub.add_argument("second")
    sub.add_argument("--same", action="store_true", help="fails unless they are the same")
    sub.add_argument("--more-than", type=int, help="fails unless more pixels than this differ")

    sub = check("window", check_window, "a saved picture or animation of the window")
    sub.add_argument("file")
    sub.add_argument("--frames", type=int, default=1)
    sub.add_argument("--size", default="640x480")
    motion = sub.add_mutually_exclusive_group()
    motion.add_argument("--moving", action="store_true", help="the last frame differs from the first")
    motion.add_argument("--still", action="store_true", help="all frames are the same")
    return top


def main(argv=None):
    args = parser().parse_args(argv)
    try:
        said = args.run(args)
    except (Unreadable, NotTheWindow) as error:
        print(f"picture: {error}", file=sys.stderr)
        return 2
    except Failed as error:
        tell(error.measured)
        print(f"picture: {error}", file=sys.stderr)
        return 1
    except Exception as error:  # noqa: BLE001 -- a fault of the checker is no answer
        print(f"picture: internal error in {args.check}: {type(error).__name__}: {error}", file=sys.stderr)
        return BROKEN
    tell(said)
    return 0


def tell(said):
    """What a check measured, on standard output (nothing when it measured nothing)."""
    if said:
        print(said)


if __name__ == "__main__":
    sys.exit(main())

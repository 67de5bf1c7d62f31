#!/usr/bin/python3
"""The fixed-function layer draws in the browser what Mesa draws: one scene (scene/:
the program's lights, flat shading by the provoking vertex, depth test, wide and
smoothed lines, a GLUT sphere) drawn natively on Mesa under Xvfb and, compiled to
WebAssembly, on the layer over WebGL 1 in headless Chromium; at each of the scene's
sample points the two pixels agree within 2 of 255 in every component."""
import base64
import io
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "lib"))
import runs  # noqa: E402  (first: it ends the test as Broken when a library does not load)
import webdriver  # noqa: E402
import xdriver  # noqa: E402
from runs import Fault  # noqa: E402
import numpy as np  # noqa: E402  (after runs, which reports it missing)
from PIL import Image  # noqa: E402

TOLERANCE = 2
SCENE_SECONDS = 60
WIDTH, HEIGHT = 320, 240


def mesa_samples(s):
    """(name, x, y, rgb) for each sample point, as Mesa drew it."""
    s.xvfb()
    program = s.start([runs.env_path("KELVANE_WEBGL_SCENE_NATIVE")], name="native", launcher=False)
    status = program.wait(SCENE_SECONDS)
    if status != 0:
        raise Fault(f"the native scene ended with status {status}{program.last_words()}")
    samples = []
    with open(program.out_path, encoding="utf-8") as out:
        for line in out:
            x, y, r, g, b, name = line.rstrip("\n").split(" ", 5)
            samples.append((name, int(x), int(y), (int(r), int(g), int(b))))
    if len(samples) < 10:
        raise Fault(f"the native scene listed {len(samples)} sample points, not the scene's")
    return samples


def browser_picture(s):
    url = webdriver.serve(s, runs.env_path("KELVANE_WEBGL_SCENE_PAGE"))
    driver = webdriver.Browser(s).driver
    driver.get(url)
    deadline = time.monotonic() + SCENE_SECONDS
    while (status := driver.execute_script("return window.sceneStatus;")) is None:
        if time.monotonic() > deadline:
            raise Fault(f"the scene did not end in the browser within {SCENE_SECONDS} s")
        time.sleep(0.05)
    if status != 0:
        errors = driver.execute_script("return errors.join('\\n');")
        raise Fault(f"the scene ended with {status!r} in the browser; it wrote: {errors}")
    url = driver.execute_script("return document.getElementById('canvas').toDataURL('image/png');")
    if not url or not url.startswith("data:image/png;base64,"):
        raise Fault(f"the canvas gave no picture ({str(url)[:40]!r})")
    with Image.open(io.BytesIO(base64.b64decode(url.split(",", 1)[1]))) as image:
        return np.asarray(image.convert("RGB"))


def test(s):
    samples = mesa_samples(s)
    picture = browser_picture(s)
    if picture.shape[:2] != (HEIGHT, WIDTH):
        raise Fault(f"the canvas is {picture.shape[1]}x{picture.shape[0]}, not {WIDTH}x{HEIGHT}")
    wrong = []
    for name, x, y, want in samples:
        got = tuple(int(c) for c in picture[HEIGHT - 1 - y, x])
        if max(abs(a - b) for a, b in zip(got, want)) > TOLERANCE:
            wrong.append(f"{name} at ({x}, {y}): {got} for Mesa's {want}")
    if wrong:
        raise Fault("the layer's pixels differ from Mesa's: " + "; ".join(wrong))
    # Every point but those meant to show the background is lit: the scene was drawn.
    dark = [name for name, _, _, want in samples if max(want) == 0 and not name.startswith(("background", "beside"))]
    if dark:
        raise Fault(f"Mesa left {', '.join(dark)} unlit: the scene is not drawn")
    print(f"browser_scene: {len(samples)} sample points within {TOLERANCE}/255 of Mesa's")


if __name__ == "__main__":
    xdriver.main(test)

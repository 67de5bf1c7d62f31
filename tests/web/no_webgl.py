#!/usr/bin/python3
"""In a browser that gives no WebGL 1 context the program cannot open its window: as a
desktop GLUT that cannot, it says why and ends with status 1, which the page shows."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webruns  # noqa: E402  (first: it ends the test as Broken when a library does not load)
import webdriver  # noqa: E402
from webruns import Fault  # noqa: E402

NO_WEBGL = "HTMLCanvasElement.prototype.getContext = function () { return null; };"


def test(s):
    url = webdriver.serve(s, webruns.page_dir())
    page = webdriver.Page(webdriver.Browser(s), url, before_load=NO_WEBGL, running=False)
    status = page.ended_with(seconds=30)
    if status != 1:
        raise Fault(f"without WebGL the program should end with status 1, the page says {status}")
    if "WebGL" not in page.messages():
        raise Fault(f"without WebGL the page does not say why{page.messages() or ' (nothing written)'}")


webruns.main(test)

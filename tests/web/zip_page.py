#!/usr/bin/python3
"""The web release's zip (tools/lib/web_zip.sh, as tools/release.sh makes it) holds the
page, the module, the icon, the licence and the notices, and works unpacked into any
folder of a static web server: here two folders below the server's root."""
import os
import subprocess
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import webruns  # noqa: E402  (first: it ends the test as Broken when a library does not load)
import picture  # noqa: E402
import webdriver  # noqa: E402
from webruns import Fault, judge  # noqa: E402

ROOT = os.path.join(HERE, "..", "..")
MEMBERS = ("index.html", "kelvane-page.js", "kelvane-page.css", "kelvane.js", "kelvane.wasm", "kelvane.svg",
           "LICENSE.txt", "NOTICES.txt")


def test(s):
    build = os.path.dirname(os.path.abspath(webruns.page_dir()))
    archive = os.path.join(s.folder, "web.zip")
    made = subprocess.run(["bash", os.path.join(ROOT, "tools", "lib", "web_zip.sh"), build, ROOT, archive],
                          capture_output=True, text=True, check=False)
    if made.returncode != 0:
        raise Fault(f"web_zip.sh failed ({made.returncode}): {made.stderr.strip()}")
    with zipfile.ZipFile(archive) as z:
        names = sorted(z.namelist())
        top = {name.split("/")[0] for name in names}
        if len(top) != 1:
            raise Fault(f"the zip holds more than one folder: {sorted(top)}")
        folder = top.pop()
        missing = [m for m in MEMBERS if f"{folder}/{m}" not in names]
        if missing:
            raise Fault(f"the zip lacks {missing}: it holds {names}")
        root = os.path.join(s.folder, "site")
        z.extractall(os.path.join(root, "some", "where"))
    url = webdriver.serve(s, root, require_page=False) + f"some/where/{folder}/"
    page = webdriver.Page(webdriver.Browser(s), url)
    if page.title() != webruns.TITLE:
        raise Fault(f"unpacked, the page's title is {page.title()!r}")
    judge(s, picture.bodies, page.moving("unpacked, the animation does not run"), what="the unpacked page's bodies")


webruns.main(test)

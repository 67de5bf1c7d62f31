#!/usr/bin/python3
"""`tools/run.sh --web` serves the built page as the README says: it prints the address,
on 127.0.0.1 only, the page runs from it in a browser, only the page's folder is served
(nothing above it, however the path is written), and Ctrl-C stops it with status 0."""
import os
import re
import signal
import socket
import sys
import time
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import webruns  # noqa: E402  (first: it ends the test as Broken when a library does not load)
import webdriver  # noqa: E402
from webruns import Broken, Fault  # noqa: E402

RUN = os.path.join(HERE, "..", "..", "tools", "run.sh")


def address(program, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = re.search(r"open (http://([0-9.]+):(\d+)/) in a browser", program.stdout())
        if found:
            return found.group(1), found.group(2), int(found.group(3))
        if not program.alive():
            raise Fault(f"tools/run.sh --web ended (status {program.status}){program.last_words()}")
        time.sleep(0.05)
    raise Fault(f"tools/run.sh --web printed no address within {seconds} s{program.last_words()}")


def status_of(url):
    try:
        with urllib.request.urlopen(url, timeout=10) as answer:
            return answer.status
    except urllib.error.HTTPError as error:
        return error.code
    except OSError as error:
        raise Broken(f"cannot ask {url}: {error}") from error


def raw_status(port, path):
    """The status of a request whose path is sent as written (urllib would tidy it)."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as connection:
        connection.sendall(f"GET {path} HTTP/1.0\r\n\r\n".encode())
        head = connection.recv(64).decode(errors="replace")
    found = re.match(r"HTTP/1\.[01] (\d+)", head)
    if not found:
        raise Broken(f"the server answered {head!r} to GET {path}")
    return int(found.group(1))


def test(s):
    page = webruns.page_dir()
    # A file beside the page's folder that must not be served.
    secret = os.path.join(os.path.dirname(os.path.abspath(page)), "CMakeCache.txt")
    program = s.start(["bash", RUN, "--web"], name="run-web", launcher=False, env={"KELVANE_WEB_PAGE": page})
    url, host, port = address(program)
    if host != "127.0.0.1":
        raise Fault(f"the page is served on {host}, not on 127.0.0.1 only")
    for path, want in (("kelvane.wasm", 200), ("index.html", 200)):
        if status_of(url + path) != want:
            raise Fault(f"GET /{path}: {status_of(url + path)}, want {want}")
    if os.path.exists(secret):
        for path in ("/../CMakeCache.txt", "/%2e%2e/CMakeCache.txt", "/..%2fCMakeCache.txt"):
            if raw_status(port, path) == 200:
                raise Fault(f"GET {path} served a file from outside the page's folder")

    k = webdriver.Page(webdriver.Browser(s), url)
    k.drawn()
    program.process.send_signal(signal.SIGINT)
    if not program.ended_within(10) or program.status != 0:
        raise Fault(f"Ctrl-C did not stop the server with status 0 (status {program.status})")


webruns.main(test)

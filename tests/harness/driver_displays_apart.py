#!/usr/bin/python3
"""Window-driving tests started at once never meet on one display: eight sessions of the
driver, each in a process of its own, start their Xvfb together (Session.xvfb, which lets
the server pick a free display by -displayfd), each marks its display's root window with
its own name, waits until every other has done the same, and must then still find its
own mark there. The displays must all differ. (displays_apart.sh proves the same for the
shell scripts' servers and the display numbers reserved by name.)

    driver_displays_apart.py               the test
    driver_displays_apart.py NAME FOLDER COUNT   one session of it (xdriver.main's statuses)
"""
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "lib"))
sys.dont_write_bytecode = True   # no cache folder in the source tree
import leftovers  # noqa: E402
import xdriver  # noqa: E402
from Xlib import Xatom  # noqa: E402

COUNT = 8
WAIT_SECONDS = 60
MARK = "KELVANE_OWNER"


def when_all(folder, step, count):
    """Waits until `count` sessions have reached `step` (a file each in FOLDER/STEP), or
    one has failed."""
    deadline = time.monotonic() + WAIT_SECONDS
    while len(os.listdir(os.path.join(folder, step))) < count:
        failed = os.listdir(os.path.join(folder, "failed"))
        if failed:
            raise xdriver.Broken(f"{' '.join(sorted(failed))} failed before all reached '{step}'")
        if time.monotonic() > deadline:
            raise xdriver.Broken(f"only {len(os.listdir(os.path.join(folder, step)))} of {count} sessions "
                                 f"reached '{step}' within {WAIT_SECONDS} s")
        time.sleep(0.02)


def reached(folder, step, name, text=""):
    with open(os.path.join(folder, step, name), "w") as f:
        f.write(text)


def one_session(name, folder, count):
    def test(s):
        try:
            meet_the_others(s, name, folder, count)
        except BaseException:
            reached(folder, "failed", name)   # the others stop waiting for it
            raise
    xdriver.main(test, name)


def meet_the_others(s, name, folder, count):
    """Starts its server when all start theirs, marks it and reads its mark back once all
    have marked theirs."""
    reached(folder, "started", name)
    when_all(folder, "started", count)   # all start their servers at the same moment
    x = s.xvfb(screen="64x64x24")
    atom = x._call(x.display.intern_atom, MARK)
    x._call(x.root.change_property, atom, Xatom.STRING, 8, name.encode())
    x.sync()
    reached(folder, "marked", name, x.name)
    when_all(folder, "marked", count)
    mark = x._call(x.root.get_full_property, atom, Xatom.STRING)
    found = mark.value.decode() if mark else None
    if found != name:
        raise xdriver.Fault(f"{name}: display {x.name} is marked {found!r}, not with its own name")
    print(f"{name} {x.name}")


def main():
    with tempfile.TemporaryDirectory(prefix="kelvane-driver-displays.") as folder:
        for step in ("started", "marked", "failed"):
            os.mkdir(os.path.join(folder, step))
        sessions = [subprocess.Popen([sys.executable, "-B", __file__, f"session{n}", folder, str(COUNT)],
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                     preexec_fn=leftovers.ended_with_parent)
                    for n in range(COUNT)]
        try:
            said = [process.communicate(timeout=WAIT_SECONDS * 3)[0] for process in sessions]
        finally:
            for process in sessions:
                if process.poll() is None:
                    process.kill()
        failed = [f"session{n} (status {p.returncode}): {words}" for n, (p, words) in enumerate(zip(sessions, said))
                  if p.returncode != 0]
        if failed:
            print("FAIL: a session's display was met by another or did not start:\n" + "\n".join(failed),
                  file=sys.stderr)
            return 1
        displays = {}
        for name in os.listdir(os.path.join(folder, "marked")):
            with open(os.path.join(folder, "marked", name)) as f:
                displays.setdefault(f.read(), []).append(name)
    shared = {display: names for display, names in displays.items() if len(names) > 1}
    if shared or sum(map(len, displays.values())) != COUNT:
        print(f"FAIL: {COUNT} sessions, displays {displays}", file=sys.stderr)
        return 1
    print(f"driver displays apart: {COUNT} sessions at once on {' '.join(sorted(displays))}")
    return 0


if __name__ == "__main__":
    sys.exit(one_session(sys.argv[1], sys.argv[2], int(sys.argv[3])) if len(sys.argv) == 4 else main())

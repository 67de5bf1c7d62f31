#!/usr/bin/python3
"""Every shell block of the README that a user would paste runs as written, in a fresh
clone of the commit (git clone of HEAD), one after another in the same clone, each from
its top folder and each ending with status 0 (bash -e: a line that fails fails it). As
root, `sudo` is left out, as the README says it may be. A program window that a block
opens must appear and is closed the way a window manager closes it.

The blocks run in a private root: a mount namespace whose / is an overlay of the
machine's (the clone and /tmp are the real ones), so that what they install (the .deb,
the install tree under /usr/local) is gone with it, and the machine's dpkg and its lock
are never touched. They get the PATH of Debian's users (which has /usr/games) and an
X server of the test's own.

Skipped are the blocks marked `<!-- not a recipe: REASON -->` in the README's source, and
those meant for another machine or place, named below with the reason.
Usage: readme_recipes.py"""
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import runs  # noqa: E402
from runs import Broken, Fault  # noqa: E402

REPO = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
USER_PATH = "/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games"
# first line of a block | why it is not run here
ELSEWHERE = {
    "sha256sum -c --ignore-missing SHA256SUMS": "it runs on the 64-bit ARM machine, in the folder of the downloads",
    "sha256sum -c SHA256SUMS": "it runs in the folder of a release's downloads",
    "tools/release.sh": "release.builds (tests/release/builds.sh) runs tools/release.sh as written, "
                        "in two fresh clones at once",
    "tools/run.sh --web": "web.run_web (tests/web/run_web.py) runs it in the web tree, where the page is "
                          "built; it serves the page until it is stopped",
}
MARK = re.compile(r"<!-- not a recipe: (\S.*?) -->\n$")
OPENS_THE_PROGRAM = re.compile(r"^(\S*/)?kelvane(\s|$)", re.M)
# The private root: an overlay of / with the machine's /proc, /sys, /dev and /tmp in it.
PRIVATE_ROOT = r"""set -e
root=$1; shift
mkdir -p "$root/upper" "$root/work" "$root/merged"
mount -t overlay overlay -o "lowerdir=/,upperdir=$root/upper,workdir=$root/work" "$root/merged"
for m in /proc /sys /dev /tmp; do mount --rbind "$m" "$root/merged$m"; done
exec chroot "$root/merged" "$@"
"""


def blocks(text):
    """(line number, code, why skipped or None) of each fenced block."""
    found = []
    for match in re.finditer(r"^```[^\n]*\n(.*?)^```$", text, re.M | re.S):
        before = text[:match.start()]
        line = before.count("\n") + 1
        mark = MARK.search(before)
        code = match.group(1)
        first = code.splitlines()[0] if code.strip() else ""
        if mark:
            why = f"marked: {mark.group(1)}"
        else:
            why = next((reason for start, reason in ELSEWHERE.items()
                        if first.split("#")[0].strip() == start or first.startswith(start + " ")), None)
        found.append((line, code, why))
    return found


def as_root(code):
    """The block as root types it: `sudo ` left out where a command starts."""
    return re.sub(r"(^|&&\s*|\|\|\s*|;\s*|\(\s*)sudo\s+", r"\1", code, flags=re.M)


def close_window(s, window):
    tool = runs.env_path("KELVANE_CLOSE_WINDOW")
    done = subprocess.run([tool, str(window.id)], env=dict(os.environ, DISPLAY=s.x.name),
                          capture_output=True, text=True, timeout=30)
    if done.returncode != 0:
        raise Broken(f"could not ask the window to close: {done.stderr.strip()}")


def run_block(s, clone, root, number, line, code):
    script = os.path.join(s.folder, f"block-{number}.sh")
    with open(script, "w") as f:
        f.write(as_root(code))
    env = ["env", "-i", f"PATH={USER_PATH}", f"HOME={s.folder}/home", f"DISPLAY={s.x.name}",
           "LANG=C.UTF-8", "TERM=dumb", "CMAKE_BUILD_PARALLEL_LEVEL=2"]
    command = ["unshare", "--mount", "--propagation", "private", "sh", "-c", PRIVATE_ROOT, "private-root",
               root, *env, "sh", "-c", 'cd "$1" && exec bash -e "$2"', "block", clone, script]
    block = s.start(command, name=f"block-{number}", launcher=False)
    what = f"the README's block at line {line}"
    opened = False
    deadline = time.monotonic() + 240
    while block.alive():
        if time.monotonic() > deadline:
            block.stop()
            raise Fault(f"{what} did not end within 240 s{block.last_words()}")
        windows = [w for w in s.x.program_windows() if w.id not in s.windows_taken]
        if windows:
            s.windows_taken.add(windows[0].id)
            windows[0].drawn()
            close_window(s, windows[0])
            opened = True
        s.x.wait_for_events(0.2)
    if block.status != 0:
        said = (block.stdout() + block.stderr()).strip().splitlines()
        raise Fault(f"{what} failed with status {block.status}:\n" + "\n".join(said[-15:]))
    if OPENS_THE_PROGRAM.search(code) and not opened:
        raise Fault(f"{what} starts the program, but no window of it appeared")
    return opened


def test(s):
    if os.geteuid() != 0:
        raise Broken("the README's recipes run as root (the private root needs it)")
    with open(os.path.join(REPO, "README.md"), encoding="utf-8") as f:
        found = blocks(f.read())
    for start, reason in ELSEWHERE.items():
        if not any(code.startswith(start) for _, code, _ in found):
            raise Fault(f"the README has no block '{start}' any more: drop it from ELSEWHERE ({reason})")
    if not os.path.isfile(os.path.join(REPO, "tests", "release", "builds.sh")) or \
            "exec tools/release.sh" not in open(os.path.join(REPO, "tests", "release", "builds.sh")).read():
        raise Fault("tests/release/builds.sh no longer runs tools/release.sh, which this test leaves to it")
    clone = os.path.join(s.folder, "kelvane")
    cloned = subprocess.run(["git", "clone", "--quiet", "--no-hardlinks", REPO, clone],
                            capture_output=True, text=True, timeout=120)
    if cloned.returncode:
        raise Broken(f"git clone of {REPO} failed: {cloned.stderr}")
    os.makedirs(os.path.join(s.folder, "home"))
    root = os.path.join(s.folder, "root")
    s.xvfb()
    # A machine that cannot make the private root cannot run the recipes without
    # installing into itself: that is no answer about the README.
    probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c", PRIVATE_ROOT,
                            "private-root", root, "true"], capture_output=True, text=True, timeout=60)
    if probe.returncode:
        raise Broken(f"cannot make a private root (a mount namespace with an overlay of /): "
                     f"{probe.stderr.strip()}")
    ran, skipped = [], []
    for number, (line, code, why) in enumerate(found):
        if why:
            skipped.append(f"line {line}: {why}")
            continue
        started = time.monotonic()
        run_block(s, clone, root, number, line, code)
        ran.append(f"line {line} ({time.monotonic() - started:.1f} s)")
    if not ran:
        raise Fault("no block of the README was run")
    shutil.rmtree(root, ignore_errors=True)
    print("README recipes ran: " + ", ".join(ran))
    print("skipped: " + "; ".join(skipped))


runs.main(test)

#!/usr/bin/python3
"""The installer as a Windows user runs it, under Wine in a fresh prefix with a Wine
server of its own: a silent install (/S) to a given folder and to the default one, what
it put where (the program byte for byte the tested one, the README, the licence and the
notices, the uninstaller, the Start-menu shortcut to the program and none to the
uninstaller, the entry in Apps & features with the installed size), the installed
program's window and its 'q' (255), and a silent uninstall that leaves no file,
shortcut, folder or registry entry. An install over an earlier one (this one's install
made to look older: another version in Apps & features, changed files, the uninstaller's
shortcut that earlier installers made) replaces it in its folder, with one entry left.
A silent install starts nothing: the Wine server ends once the installer has. The
installer's exit status says little under /S, so only what it did counts.

And the installer as a user goes through its pages (Return on each): the finish page's
"Run kelvane" starts the installed program.

Usage: installer.py kelvane-VERSION-win64-setup.exe kelvane.exe NOTICES.txt VERSION"""
import filecmp
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import winlib  # noqa: E402  (first: it finds the driver, which ends the test as Broken when it cannot load)
import runs  # noqa: E402
from runs import Broken, Fault  # noqa: E402

LICENSE = os.path.join(HERE, "..", "..", "LICENSE")
UNINSTALL = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
KEY = UNINSTALL + r"\kelvane"
VENDOR_KEY = r"HKLM\Software\The kelvane developers\kelvane"
MENU = "ProgramData/Microsoft/Windows/Start Menu/Programs/kelvane"   # in drive_c
INSTALLED = ("kelvane.exe", "README.txt", "LICENSE", "NOTICES.txt", "Uninstall.exe")
EARLIER = "0.9.0"   # the version an earlier install is made to show
SETUP_TITLE = "kelvane Setup"   # NSIS's caption: the product's name, then "Setup"
PAGES = 10   # more than the installer has (welcome, licence, folder, Start menu, progress, finish)
PAGE_CHANGE = 500   # pixels that change when the installer turns a page
CARET = 40   # pixels that a text box's blinking caret changes
PAGE_STILL_SECONDS = 0.3
COMMAND_SECONDS = 120
NOT_FOUND = "Unable to find"   # what reg says of a key or value that is not there


def wine_paths():
    """Wine's server and the command that runs a Windows program, as wine_env.sh finds them."""
    script = 'wine_tool=installer.py; source "$1" && printf "%s\\0" "$wineserver" "${wine_cmd[@]}"'
    try:
        found = subprocess.run(["bash", "-c", script, "installer.py", os.path.join(HERE, "wine_env.sh")],
                               capture_output=True, text=True, timeout=30, check=False)
    except subprocess.TimeoutExpired:
        raise Broken("wine_env.sh did not say within 30 s where Wine is") from None
    fields = found.stdout.split("\0")[:-1]
    if found.returncode != 0 or len(fields) < 2:
        raise Broken(f"cannot find Wine (status {found.returncode}): {found.stderr.strip() or found.stdout!r}")
    return fields[0], fields[1:]


def tail(program, lines=5):
    said = [line for line in (program.stdout() + program.stderr()).splitlines() if line.strip()]
    return " | ".join(said[-lines:])


class Prefix:
    """A Wine prefix of the test's own, made by wineboot, and the Wine commands run in it.
    Its server and Wine's services leave for sessions of their own: a keeper in a session
    of the test's ends them (wine_keeper.sh) when the test ends, however it ends."""

    def __init__(self, s):
        self.session = s
        self.path = os.path.join(s.folder, "prefix")
        self.drive = os.path.join(self.path, "drive_c")
        self.wineserver, self.wine = wine_paths()
        self.env = {"WINEPREFIX": self.path, "WINEARCH": "win64", "WINEDEBUG": "-all",
                    "WINEDLLOVERRIDES": "mscoree,mshtml="}
        self.runs = 0
        s.start([os.path.join(HERE, "wine_keeper.sh"), self.path], name="wine-keeper", env=self.env,
                launcher=False)

    def start(self, name, argv, wine=True):
        self.runs += 1
        return self.session.start((self.wine if wine else []) + list(argv), name=f"{self.runs:02d}-{name}",
                                  env=self.env, launcher=False)

    def run(self, name, *argv):
        """A Wine command, ended within COMMAND_SECONDS; returns it ended."""
        program = self.start(name, argv)
        if not program.ended_within(COMMAND_SECONDS):
            program.stop()
            raise Fault(f"{' '.join(argv)} did not end within {COMMAND_SECONDS} s: {tail(program)}")
        return program

    def run_all(self, name, *argv, why=""):
        """A Wine command, and then the end of everything it started (an uninstaller hands
        over to a copy of itself and returns at once): the server ends with the last.
        Returns the command, ended."""
        command = self.run(name, *argv)
        server = self.start("wineserver-w", [self.wineserver, "-w"], wine=False)
        if not server.ended_within(COMMAND_SECONDS):
            server.stop()
            raise Fault(f"Wine's server did not end within {COMMAND_SECONDS} s after: {' '.join(argv)}{why}")
        if server.status != 0:
            raise Broken(f"wineserver -w ended with status {server.status}{server.last_words()}")
        return command

    def reg(self, *argv):
        """reg's words, or None where it says the key or value is not there."""
        program = self.run("reg", "reg", *argv)
        if program.status == 0:
            return program.stdout()
        if program.status == 1 and NOT_FOUND in program.stdout() + program.stderr():
            return None
        raise Broken(f"reg {' '.join(argv)} ended with status {program.status}: {tail(program)}")

    def reg_value(self, key, name):
        """The value of a registry entry, or None when there is none."""
        said = self.reg("query", key, "/v", name)
        if said is None:
            return None
        values = []
        for line in said.splitlines():
            fields = line.split()
            if len(fields) >= 2 and fields[0] == name and fields[1].startswith("REG_"):
                values.append(re.sub(r"^[ \t]*[^ \t]+[ \t]+REG_[A-Z_]+[ \t]+", "", line))
        return "\n".join(values)

    def key_exists(self, key):
        return self.reg("query", key) is not None

    def subkeys(self, key):
        """The names of the keys right below `key`."""
        said = self.reg("query", key) or ""
        # reg names the root in full (HKEY_LOCAL_MACHINE): compare below it.
        below = key.split("\\", 1)[1].lower() + "\\"
        names = []
        for line in said.splitlines():
            path = line.strip().split("\\", 1)
            if line.strip().startswith("HKEY_") and len(path) == 2 and path[1].lower().startswith(below):
                name = path[1][len(below):]
                if name and "\\" not in name:
                    names.append(name)
        return names

    def unix_path(self, windows_path):
        """C:\\a\\b as a path in the prefix's drive_c."""
        if not windows_path.startswith("C:\\"):
            raise Broken(f"{windows_path} is not on drive C:")
        return os.path.join(self.drive, windows_path[3:].replace("\\", "/"))


def link_strings(path):
    """What a link file names, as Windows stores it: ANSI or UTF-16 text among binary
    fields (what `strings -a` and `strings -a -el` show)."""
    with open(path, "rb") as f:
        data = f.read()
    ansi = [s.decode("ascii") for s in re.findall(rb"[\x20-\x7e\t]{4,}", data)]
    wide = [s.decode("utf-16-le") for s in re.findall(rb"(?:[\x20-\x7e\t]\x00){4,}", data)]
    return " ".join(ansi + wide)


def listing(folder):
    try:
        return " ".join(sorted(os.listdir(folder)))
    except OSError as error:
        return str(error)


def found_below(path):
    """The path and everything below it, as find lists them."""
    found = [path]
    for top, dirs, files in os.walk(path):
        found += [os.path.join(top, name) for name in dirs + files]
    return " ".join(found)


def expect_installed(prefix, win, folder, built):
    for name in INSTALLED:
        if not os.path.isfile(os.path.join(folder, name)):
            raise Fault(f"{win}: no {name} after the install; there is: {listing(folder)}")
    for name, path, what in (("kelvane.exe", built.exe, "the one built and tested"),
                             ("LICENSE", LICENSE, "the repository's"),
                             ("NOTICES.txt", built.notices, "the ones the notices check read")):
        if not filecmp.cmp(os.path.join(folder, name), path, shallow=False):
            raise Fault(f"{win}: the installed {name} is not {what}")
    with open(os.path.join(folder, "README.txt"), "rb") as f:
        readme = f.read()
    if not readme.startswith(f"kelvane {built.version}\r\n".encode()):
        raise Fault(f"{win}: README.txt is not the page of kelvane {built.version}: {readme[:40]!r}")
    menu = os.path.join(prefix.drive, MENU)
    shortcut = os.path.join(menu, "kelvane.lnk")
    if not os.path.isfile(shortcut):
        raise Fault(f"{win}: no Start-menu shortcut in {menu}: {listing(menu)}")
    link = link_strings(shortcut)
    if f"{win}\\kelvane.exe".lower() not in link.lower():
        raise Fault(f"{win}: the shortcut does not start {win}\\kelvane.exe: {link}")
    # Windows 10 and 11 uninstall from Settings: the program is all the menu holds.
    if os.listdir(menu) != ["kelvane.lnk"]:
        raise Fault(f"{win}: the Start-menu folder holds more than the program's shortcut: {listing(menu)}")
    for name, want in (("DisplayName", f"kelvane {built.version}"), ("DisplayVersion", built.version),
                       ("Publisher", "The kelvane developers"), ("DisplayIcon", f"{win}\\kelvane.exe"),
                       ("UninstallString", f'"{win}\\Uninstall.exe"')):
        got = prefix.reg_value(KEY, name)
        if got != want:
            raise Fault(f"{win}: {name} in {KEY} is {got!r}, not {want!r}")
    expect_size(prefix, win, folder)
    entries = [name for name in prefix.subkeys(UNINSTALL) if "kelvane" in name.lower()]
    if entries != ["kelvane"]:
        raise Fault(f"{win}: Apps & features lists kelvane as {entries}, not once")


def expect_size(prefix, win, folder):
    """EstimatedSize, which Apps & features shows: the folder's files in KiB (rounded per
    file or in all, as the installer sums them)."""
    got = prefix.reg_value(KEY, "EstimatedSize")
    if got is None or not re.fullmatch(r"0x[0-9a-fA-F]+", got):
        raise Fault(f"{win}: EstimatedSize in {KEY} is {got!r}, not a number of KiB")
    sizes = [os.path.getsize(os.path.join(folder, name)) for name in os.listdir(folder)]
    low, high = sum(sizes) // 1024 - len(sizes), sum(sizes) // 1024 + len(sizes)
    if not low <= int(got, 16) <= high:
        raise Fault(f"{win}: EstimatedSize is {int(got, 16)} KiB, but the folder holds {sum(sizes)} bytes")


def expect_gone(prefix, win, folder):
    if os.path.lexists(folder):
        raise Fault(f"{win}: left after the uninstall: {found_below(folder)}")
    menu = os.path.join(prefix.drive, MENU)
    if os.path.lexists(menu):
        raise Fault(f"{win}: the Start-menu folder is left after the uninstall: {found_below(menu)}")
    for key in (KEY, VENDOR_KEY):
        if prefix.key_exists(key):
            raise Fault(f"{win}: {key} is left after the uninstall")


def expect_program_runs(s, prefix, win):
    """The installed program, started as the shortcut starts it; 'q' ends it with 255."""
    program = prefix.start("installed", [f"{win}\\kelvane.exe"])
    window = winlib.client_area(program.window())
    window.drawn()
    # Unconfirmed: the window may be gone before the key's release; the status shows it arrived.
    window.keys("q", confirm=False)
    status = program.wait(20)
    if status != 255:
        raise Fault(f"{win}: 'q' should end the installed program with 255, got: {status}{program.last_words()}")
    window.wait_gone()


class Built:
    """What the installer must install: the program, the notices, the version."""

    def __init__(self, exe, notices, version):
        self.exe, self.notices, self.version = exe, notices, version


def install(prefix, built, setup, win, *options):
    prefix.run_all("install", setup, "/S", *options, why=" (a silent install must start nothing)")
    expect_installed(prefix, win, prefix.unix_path(win), built)


def make_earlier(prefix, win):
    """The install in `win` made to look like an earlier version's: another version in
    Apps & features, files that are not this version's, and the Start-menu shortcut to
    the uninstaller that earlier installers made."""
    folder = prefix.unix_path(win)
    with open(os.path.join(folder, "kelvane.exe"), "ab") as f:
        f.write(b"earlier")
    with open(os.path.join(folder, "README.txt"), "wb") as f:
        f.write(f"kelvane {EARLIER}\r\n".encode())
    os.remove(os.path.join(folder, "NOTICES.txt"))
    menu = os.path.join(prefix.drive, MENU)
    shutil.copyfile(os.path.join(menu, "kelvane.lnk"), os.path.join(menu, "Uninstall.lnk"))
    for name, value in (("DisplayName", f"kelvane {EARLIER}"), ("DisplayVersion", EARLIER)):
        if prefix.reg("add", KEY, "/v", name, "/t", "REG_SZ", "/d", value, "/f") is None:
            raise Broken(f"reg could not set {name} in {KEY}")


def new_window(s, title, what, seconds, program=None):
    """A viewable window titled `title` that the test has not met yet, once mapped; fails
    at once when `program`, whose window it is, ends first."""
    deadline = time.monotonic() + seconds
    while True:
        found = [w for w in s.x.program_windows(title) if w.id not in s.windows_taken]
        if found:
            s.windows_taken.add(found[0].id)
            found[0].program = program
            return found[0]
        if program is not None and not program.alive():
            raise Fault(f"{what} ended (status {program.status}) before its window appeared{program.last_words()}")
        if time.monotonic() > deadline:
            raise Fault(f"no window of {what} (titled '{title}') appeared within {seconds} s")
        s.x.wait_for_events(0.25)


def pixels_apart(a, b):
    return a.size if a.shape != b.shape else int((a != b).any(axis=2).sum())


def still_page(s, window, page):
    """The installer's next page (the first with `page` None) once it is shown and still,
    a blinking caret aside; None once the window is gone."""
    deadline = time.monotonic() + COMMAND_SECONDS
    previous = None
    while True:
        try:
            frame = window.grab()
        except (Fault, Broken):
            if window.exists():
                raise
            return None
        if page is None or pixels_apart(frame, page) > PAGE_CHANGE:
            if previous is not None and pixels_apart(frame, previous) <= CARET:
                return frame
            previous = frame
        if time.monotonic() > deadline:
            raise Fault(f"the installer showed no next page within {COMMAND_SECONDS} s of Return")
        s.x.wait_for_events(PAGE_STILL_SECONDS)


def install_through_pages(s, prefix, built, setup, win):
    """The installer as a user goes through it: Return takes each page's default button
    (Next, I Agree, Next, Install, Finish). "Run kelvane" is ticked on the finish page, so
    Finish starts the installed program."""
    program = prefix.start("install-pages", [setup])
    window = new_window(s, SETUP_TITLE, "the installer", COMMAND_SECONDS, program)
    page = still_page(s, window, None)
    for _ in range(PAGES):
        window.keys("Return")
        page = still_page(s, window, page)
        if page is None:
            break
    else:
        raise Fault(f"the installer was still open after {PAGES} pages")
    expect_installed(prefix, win, prefix.unix_path(win), built)
    # The program that Finish started (a process of Wine's, not the test's), on the test's
    # display; 'q' ends it.
    started = winlib.client_area(new_window(s, runs.TITLE, "the program that Finish started", 30))
    started.drawn()
    started.keys("q", confirm=False)
    started.wait_gone(20)


def remove(prefix, win):
    prefix.run_all("uninstall", f"{win}\\Uninstall.exe", "/S")
    expect_gone(prefix, win, prefix.unix_path(win))


def run_and_remove(s, prefix, win):
    expect_program_runs(s, prefix, win)
    remove(prefix, win)


def test(s):
    args = sys.argv[1:]
    if len(args) != 4:
        raise Broken("usage: installer.py SETUP.exe kelvane.exe NOTICES.txt VERSION")
    setup, exe, notices = (os.path.realpath(path) for path in args[:3])
    built = Built(exe, notices, args[3])
    if not os.path.isfile(setup):
        raise Fault(f"no installer {setup}: tools/build-windows.sh makes it")
    s.xvfb()
    prefix = Prefix(s)
    boot = prefix.run_all("boot", "wineboot", "--init")
    if not os.path.isdir(os.path.join(prefix.drive, "windows", "system32")):
        raise Fault(f"wineboot made no prefix: {tail(boot)}")
    # /D= takes the rest of the command line as it stands, spaces and all, unquoted: as
    # typed in a console. Wine quotes an argument with a space, so the words go apart.
    games, default = r"C:\Games\kelvane test", r"C:\Program Files\kelvane"
    install(prefix, built, setup, games, r"/D=C:\Games\kelvane", "test")
    make_earlier(prefix, games)
    # Without /D= the upgrade goes where the earlier one is.
    install(prefix, built, setup, games)
    if os.path.lexists(prefix.unix_path(default)):
        raise Fault(f"the upgrade of {games} put files into {default}: {found_below(prefix.unix_path(default))}")
    run_and_remove(s, prefix, games)
    print(f"installer: {games} installed, upgraded in place, ran and removed")
    # The program installed there runs from the finish page below.
    install(prefix, built, setup, default)
    remove(prefix, default)
    print(f"installer: {default} installed and removed")
    install_through_pages(s, prefix, built, setup, default)
    remove(prefix, default)
    print(f"installer: {default} installed through its pages, started from the last one, and removed")


runs.main(test)

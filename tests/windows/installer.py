#!/usr/bin/python3
"""The installer as a Windows user runs it, under Wine in a fresh prefix with a Wine
server of its own: a silent install (/S) to a given folder and to the default one, what
it put where (the program byte for byte the tested one, the README and the licence, the
uninstaller, the Start-menu shortcut to the program with its icon, the entry in Apps &
features), the installed program's window and its 'q' (255), and a silent uninstall
that leaves no file, shortcut, folder or registry entry. The installer's exit status
says little under /S, so only what it did counts.

Usage: installer.py kelvane-VERSION-win64-setup.exe kelvane.exe"""
import filecmp
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import winlib  # noqa: E402  (first: it finds the driver, which ends the test as Broken when it cannot load)
import runs  # noqa: E402
from runs import Broken, Fault  # noqa: E402

LICENSE = os.path.join(HERE, "..", "..", "LICENSE")
KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\kelvane"
VENDOR_KEY = r"HKLM\Software\The kelvane developers\kelvane"
MENU = "ProgramData/Microsoft/Windows/Start Menu/Programs/kelvane"   # in drive_c
INSTALLED = ("kelvane.exe", "README.txt", "LICENSE", "Uninstall.exe")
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

    def run_all(self, name, *argv):
        """A Wine command, and then the end of everything it started (an uninstaller hands
        over to a copy of itself and returns at once): the server ends with the last.
        Returns the command, ended."""
        command = self.run(name, *argv)
        server = self.start("wineserver-w", [self.wineserver, "-w"], wine=False)
        if not server.ended_within(COMMAND_SECONDS):
            server.stop()
            raise Fault(f"Wine's server did not end within {COMMAND_SECONDS} s after: {' '.join(argv)}")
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


def expect_installed(prefix, win, folder, exe):
    for name in INSTALLED:
        if not os.path.isfile(os.path.join(folder, name)):
            raise Fault(f"{win}: no {name} after the install; there is: {listing(folder)}")
    if not filecmp.cmp(os.path.join(folder, "kelvane.exe"), exe, shallow=False):
        raise Fault(f"{win}: the installed kelvane.exe is not the one built and tested")
    if not filecmp.cmp(os.path.join(folder, "LICENSE"), LICENSE, shallow=False):
        raise Fault(f"{win}: the installed LICENSE is not the repository's")
    with open(os.path.join(folder, "README.txt"), "rb") as f:
        if not any(line.endswith(b"\r") for line in f.read().split(b"\n")):
            raise Fault(f"{win}: README.txt has no Windows line ends")
    menu = os.path.join(prefix.drive, MENU)
    shortcut = os.path.join(menu, "kelvane.lnk")
    if not os.path.isfile(shortcut):
        raise Fault(f"{win}: no Start-menu shortcut in {menu}: {listing(menu)}")
    link = link_strings(shortcut)
    if f"{win}\\kelvane.exe".lower() not in link.lower():
        raise Fault(f"{win}: the shortcut does not start {win}\\kelvane.exe: {link}")
    for name, want in (("DisplayName", "kelvane 1.0.0"), ("DisplayVersion", "1.0.0"),
                       ("Publisher", "The kelvane developers"), ("DisplayIcon", f"{win}\\kelvane.exe"),
                       ("UninstallString", f'"{win}\\Uninstall.exe"')):
        got = prefix.reg_value(KEY, name)
        if got != want:
            raise Fault(f"{win}: {name} in {KEY} is {got!r}, not {want!r}")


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


def install_and_remove(s, prefix, setup, exe, win, *options):
    folder = prefix.unix_path(win)
    prefix.run_all("install", setup, "/S", *options)
    expect_installed(prefix, win, folder, exe)
    expect_program_runs(s, prefix, win)
    prefix.run_all("uninstall", f"{win}\\Uninstall.exe", "/S")
    expect_gone(prefix, win, folder)
    print(f"installer: {win} installed, ran and removed")


def test(s):
    if len(sys.argv) != 3:
        raise Broken("usage: installer.py SETUP.exe kelvane.exe")
    setup, exe = (os.path.realpath(path) for path in sys.argv[1:])
    if not os.path.isfile(setup):
        raise Fault(f"no installer {setup}: tools/build-windows.sh makes it")
    s.xvfb()
    prefix = Prefix(s)
    boot = prefix.run_all("boot", "wineboot", "--init")
    if not os.path.isdir(os.path.join(prefix.drive, "windows", "system32")):
        raise Fault(f"wineboot made no prefix: {tail(boot)}")
    # /D= takes the rest of the command line as it stands, spaces and all, unquoted: as
    # typed in a console. Wine quotes an argument with a space, so the words go apart.
    install_and_remove(s, prefix, setup, exe, r"C:\Games\kelvane test", r"/D=C:\Games\kelvane", "test")
    install_and_remove(s, prefix, setup, exe, r"C:\Program Files\kelvane")


runs.main(test)

#!/usr/bin/python3
"""kelvane.exe as a desktop starts it, under Wine. Started from Explorer, the Start menu
or the installer's last page, it has a console of its own (here: wineconsole opens one
for it alone), whose window is gone once the game's window is up. Started from a console
that another program holds (cmd inside wineconsole, as from a command prompt), that
console stays beside the game, and the program on it (Wine's relay trace shows no
FreeConsole: GLUT's messages and the console's Ctrl+C still reach it). Either way 'q'
ends it with 255. The game's window shows
the program's own icon: the group GLUT_ICON of its resources, which freeglut gives its
window class and Wine hands to X as _NET_WM_ICON, and not Windows' generic one."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import winlib  # noqa: E402  (first: it finds the driver, which ends the test as Broken when it cannot load)
import runs  # noqa: E402
from runs import Fault  # noqa: E402

# The class of the window of Wine's console host.
CONSOLE_CLASS = "conhost.exe"
# The host closes its window once no process is left on its console.
CONSOLE_GONE_SECONDS = 20
# Windows' large icon (SM_CXICON), the one a window class is given.
ICON_SIZE = 32
# Wine's relay trace of the one call that lets a console go.
RELAY = "kernel32.FreeConsole"
LET_GO = "Call KERNEL32.FreeConsole("
# The case, Wine's programs that start kelvane.exe, and whether the console stays.
CASES = (
    ("own console", ("wineconsole",), False),
    ("shared console", ("wineconsole", "cmd", "/c"), True),
)


def expect_console_gone(s, case):
    deadline = time.monotonic() + CONSOLE_GONE_SECONDS
    while s.x.windows_of_class(CONSOLE_CLASS):
        if time.monotonic() > deadline:
            raise Fault(f"{case}: the console's window is still there {CONSOLE_GONE_SECONDS} s after the "
                        "game's window came up")
        s.x.wait_for_events(0.25)


def expect_console_kept(s, case):
    if not s.x.windows_of_class(CONSOLE_CLASS):
        raise Fault(f"{case}: the console the game was started from has no window once the game draws")


def expect_own_icon(s, window):
    icons = window.icons()
    if not icons or ICON_SIZE not in icons:
        raise Fault(f"the game's window has no {ICON_SIZE}x{ICON_SIZE} icon: {sorted(icons or {})}")
    runs.expect_icon_drawn(s, icons[ICON_SIZE], ICON_SIZE)


def test(s):
    for case, through, kept in CASES:
        k = winlib.Wine(s, name=case.replace(" ", "-"), through=through, env={"KELVANE_WINE_RELAY": RELAY})
        if kept:
            k.window.drawn()
            expect_console_kept(s, case)
        else:
            expect_console_gone(s, case)
            k.window.until(lambda: expect_own_icon(s, k.window))
        k.end_with("q", 255, 30, what=case)
        let_go = LET_GO in k.stderr().decode(errors="replace")
        if let_go == kept:
            raise Fault(f"{case}: the program {'let go of' if let_go else 'kept'} its console")


runs.main(test)

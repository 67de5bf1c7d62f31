"""Drives the program under X from the caller's own process: a private Xvfb, the program
in a session of its own, its window, keys and pointer through XTEST, pictures by
XGetImage straight into arrays, and waits on what the window does. Everything started
here is stopped on every way out, also when the caller is killed outright.

    with xdriver.Session("pause_step") as s:
        x = s.xvfb()
        program = s.start([binary])
        window = program.window()
        window.keys("a")                    # sent, and seen arriving at the window
        paused = window.settled()

A test is a function of a Session run by `xdriver.main(test)`, which turns its end into
the status ctest reads: 0 passed; 1 the program failed a check (`Fault`); 3 a tool could
not do its work (`Broken`: the X connection lost, an Xvfb that does not start, a grab of
the wrong size); 128 + N for signal N (SIGTERM, SIGINT and SIGHUP stop it in order).

Every wait is bounded, the opening of the X connection included, and a signal that comes
while the server's answer is awaited still stops the test in order. Use Debian's
interpreter, /usr/bin/python3 (python3-xlib, python3-numpy).
"""
import contextlib
import ctypes
import os
import select
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
if HERE not in sys.path:
    sys.path.insert(0, HERE)
import processes  # noqa: E402

BROKEN_STATUS = 3


def exit_broken(message):
    """Ends the test as Broken before it could start (at import: Python would end it
    with 1, which reads as a failed check)."""
    print(f"BROKEN: {message}", file=sys.stderr)
    sys.exit(BROKEN_STATUS)


try:
    import numpy as np
    from Xlib import X, XK, Xatom, display as xdisplay, error as xerror
    from Xlib.ext import xtest
    from Xlib.support import connect as xconnect
except ImportError as missing:
    exit_broken(f"the window driver cannot load its libraries ({missing}); install python3-numpy and "
                "python3-xlib (tools/deps.sh test) and run it with /usr/bin/python3")
# The waits judge grabs by the picture checks, beside this file; numpy first, so that a
# missing numpy is named as the driver's.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
try:
    import picture
except ImportError as missing:
    exit_broken(f"the picture checks cannot load: {missing}")

TITLE = "Kelvane 3, Halloween, 2003, Brannoch"
# How long a picture must stay the same, over several grabs, to count as settled. Two
# grabs a moment apart are not enough: a program starved of CPU draws no frame for a
# while and still animates.
SETTLE_SECONDS = 1.0
# How long a launcher may take to end after the program behind it (the sanitizer check
# reads the program's reports first).
PROGRAM_END_SECONDS = 10
PR_SET_PDEATHSIG = 1


class Fault(Exception):
    """The program failed a check: what a reader needs to know about the program."""


class Broken(Exception):
    """A tool could not do its work; nothing was learnt about the program."""


class Stopped(BaseException):
    """A signal asked the test to stop; it ends with 128 + the signal."""

    def __init__(self, signum):
        super().__init__(f"stopped by {signal.Signals(signum).name}")
        self.status = 128 + signum


def _die_with_parent():
    """In a child before exec: the kernel ends it when the process that started it ends."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


# ---- the guard ------------------------------------------------------------------------------

class _Guard:
    """A process of its own that outlives the test (processes.guard): told of each session
    and X server the test starts, it ends what is left of them and removes the scratch
    folder once the test has ended, however; outside the test's process tree, so that
    ctest's kill of a test past its time does not take it along."""

    SECONDS = 15   # to start, and to end what is left (its own waits take 7 s at most)

    def __init__(self, folder=""):
        """`folder` is removed once the test has ended and its processes with it ("": none)."""
        starter = subprocess.Popen(
            [sys.executable, "-S", os.path.join(HERE, "processes.py"), "guard", folder],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, start_new_session=True)
        self._input, self._output = starter.stdin, starter.stdout
        said = self._output.readline() if _readable(self._output, self.SECONDS) else ""
        starter.wait(timeout=self.SECONDS)
        if not said.strip().isdigit():
            raise Broken(f"the driver's guard did not start (it said {said!r})")
        self.pid = int(said)
        self.started = processes.started(self.pid)

    def watch(self, sid, started, on=True):
        self._tell(f"+ {sid} {started}" if on else f"- {sid}")

    def watch_server(self, number, pid, started, made):
        self._tell(f"x {number} {pid} {started} {made or '-'}")

    def _tell(self, line):
        self._input.write(line + "\n")
        self._input.flush()

    def close(self):
        """Ends what is left and waits for that (bounded): the guard's output closes when
        it ends."""
        self._input.close()
        if _readable(self._output, self.SECONDS):
            self._output.read()
        else:
            processes.signal_process(self.pid, self.started, signal.SIGKILL)
        self._output.close()


def _readable(stream, seconds):
    return bool(select.select([stream], [], [], seconds)[0])


# ---- processes ------------------------------------------------------------------------------

def _lines(path):
    """The lines of a file that says something, none when there is no file."""
    if not os.path.exists(path):
        return []
    with open(path, errors="replace") as f:
        return [line.strip() for line in f if line.strip()]


class Program:
    """A command in a session of its own, its output in files of the session's folder."""

    ender = None
    sanitized_log = None

    def __init__(self, session, name, argv, env, cwd=None, pass_fds=(), cannot_start=None):
        """`cannot_start` is what to say when the command cannot be run at all."""
        self.session, self.name, self.argv = session, name, argv
        folder = os.path.join(session.folder, name)
        os.makedirs(folder, exist_ok=True)
        self.out_path, self.err_path = os.path.join(folder, "out"), os.path.join(folder, "err")
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            try:
                self.process = subprocess.Popen(
                    argv, stdin=subprocess.DEVNULL, stdout=out, stderr=err, env=env, cwd=cwd,
                    pass_fds=pass_fds, start_new_session=True, preexec_fn=_die_with_parent)
            except OSError as error:
                said = cannot_start or f"cannot start {name} ({shlex.join(argv)})"
                raise Broken(f"{said}: {error}") from error
        # Until the session is empty, the leader is not reaped: as a zombie it keeps its
        # pid, and so the session's id, from every other process.
        self.pid = self.process.pid
        self.started = processes.started(self.pid)
        self._exit = os.pidfd_open(self.pid)   # readable once the leader has ended
        self.reaped = False
        session.guard.watch(self.pid, self.started)
        # How to ask it to end as a user would (a key, say), tried before any signal: a
        # program ended by a signal runs no exit handlers, and so no leak check.
        self.ender = None
        self.sanitized_log = env.get("KELVANE_SANITIZED_LOG") if env else None

    def sanitized_runs(self):
        """What the sanitizer check noted of each of its runs in this program's folder."""
        return _lines(self.sanitized_log) if self.sanitized_log else []

    # The program's words so far.
    def stdout(self):
        with open(self.out_path, errors="replace") as f:
            return f.read()

    def stderr(self):
        with open(self.err_path, errors="replace") as f:
            return f.read()

    def last_words(self):
        lines = [line for line in (self.stderr() + self.stdout()).splitlines() if line.strip()]
        return f": {lines[-1]}" if lines else ""

    @property
    def status(self):
        """The exit status (128 + N when signal N ended it), None while it runs. Read
        without reaping the leader (see stop)."""
        if self.reaped:
            code = self.process.returncode
            return 128 - code if code < 0 else code
        ended = os.waitid(os.P_PID, self.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT)
        if ended is None:
            return None
        return ended.si_status if ended.si_code == os.CLD_EXITED else 128 + ended.si_status

    def alive(self):
        return self.status is None

    def ended_within(self, seconds):
        """Whether it ends within `seconds` (at once when it has ended): a launcher in front
        of the program ends a moment after the program does."""
        return self.reaped or _readable(self._exit, seconds)

    def wait(self, seconds=10):
        """The exit status once it has ended; a program still running after `seconds` is
        stopped and that is a fault."""
        if not self.ended_within(seconds):
            self.stop()
            raise Fault(f"{self.name} did not end within {seconds} s")
        return self.status

    def end_as_a_user(self, seconds=10):
        """Asks it to end through its ender, if it has one and runs; true once it has ended.
        A way of asking that fails (its window gone, the display lost) leaves it to the
        signals of stop."""
        if self.ender is None or not self.alive():
            return not self.alive()
        try:
            self.ender()
        except (Fault, Broken, OSError):
            return False
        return self.ended_within(seconds)

    def members(self):
        """The live processes of its session (none once stopped: its id may be another's)."""
        return [] if self.reaped else processes.members(self.pid, self.started)

    def stop(self, sig=signal.SIGTERM):
        """Ends it and everything of its session: `sig`, then SIGKILL (bounded waits). A
        launcher may end before the program behind it, so the whole session is waited for.
        A program with an ender is asked first. Only then is the leader reaped."""
        if self.reaped:
            return
        self.end_as_a_user()
        left = processes.end_sessions({self.pid: self.started}, ((sig, 2.0), (signal.SIGKILL, 5.0)))
        if left:
            raise Broken(f"{self.name} (session {self.pid}) outlived SIGKILL")
        self.process.wait(timeout=5)
        self.reaped = True
        os.close(self._exit)
        self.session.guard.watch(self.pid, self.started, on=False)

    def find(self, executable):
        """The pid of the process of its session that runs `executable` (a launcher may
        stand in front of it)."""
        want = os.path.realpath(executable)
        for pid in self.members():
            with contextlib.suppress(OSError):
                if os.path.realpath(f"/proc/{pid}/exe") == want:
                    return pid
        if self.ended_within(PROGRAM_END_SECONDS):
            raise self.ended_fault()
        raise Fault(f"no process of {self.name}'s session runs {executable}")

    def ended_fault(self):
        """The failed check of a program that has ended where it should run."""
        return Fault(f"{self.name} ended (status {self.status}){self.last_words()}")

    def window(self, seconds=30):
        """Its window, once mapped: a viewable window titled as the program's that no earlier
        call returned. Fails at once when the program ends first."""
        x = self.session.x
        deadline = time.monotonic() + seconds
        while True:
            for window in x.program_windows(program=self):
                if window.id not in self.session.windows_taken:
                    self.session.windows_taken.add(window.id)
                    window.program = self
                    return window
            if not self.alive():
                raise Fault(f"{self.name} ended (status {self.status}) before its window appeared"
                            f"{self.last_words()}")
            if time.monotonic() > deadline:
                raise Fault(f"no window titled '{TITLE}' appeared within {seconds} s")
            x.wait_for_events(min(0.25, max(deadline - time.monotonic(), 0.01)))


# ---- the X server ---------------------------------------------------------------------------

def _key_names(name):
    """An xdotool-style key name ('a', 'Z', 'space', 'Left', 'ctrl+q', 'shift+a', '0xe9')
    as (modifier keysym names, keysym)."""
    *mods, key = name.split("+") if name != "+" else ["+"]
    if key.lower().startswith("0x") and len(key) > 2:
        keysym = int(key, 16)
    elif key == " ":
        keysym = XK.XK_space
    else:
        keysym = XK.string_to_keysym(key)
        if keysym == X.NoSymbol and len(key) == 1:
            keysym = ord(key)
    if keysym == X.NoSymbol:
        raise Broken(f"no key is named '{name}'")
    modifier = {"ctrl": "Control_L", "control": "Control_L", "shift": "Shift_L", "alt": "Alt_L",
                "super": "Super_L"}
    try:
        return [modifier[m.lower()] for m in mods], keysym
    except KeyError as unknown:
        raise Broken(f"no modifier is named {unknown} (in '{name}')") from None


MODIFIER_KEYSYMS = {XK.string_to_keysym(n) for n in (
    "Shift_L", "Shift_R", "Control_L", "Control_R", "Alt_L", "Alt_R", "Meta_L", "Meta_R",
    "Super_L", "Super_R", "Hyper_L", "Hyper_R", "ISO_Level3_Shift", "ISO_Level5_Shift", "Mode_switch",
    "Caps_Lock", "Num_Lock")}


# Where an X request's errors are not to be raised, the value to return instead.
_RAISE = object()
# The connection each thread is opening: python-xlib makes its socket inside the opening,
# and the answer watcher must be able to cut it there.
_opening = {}
_make_socket = xconnect.get_socket


def _socket_noted(*args):
    made = _make_socket(*args)
    opening = _opening.get(threading.get_ident())
    if opening is not None:
        opening.socket = made
    return made


xconnect.get_socket = _socket_noted


def _x_error_named(error):
    """An X error as a reader knows it: 'BadWindow (request 42)'."""
    request = getattr(error, "major_opcode", None)
    return f"{type(error).__name__}{f' (request {request})' if request is not None else ''}"


def answer_seconds():
    """How long the X server may take to answer a request: a healthy one answers in
    milliseconds, even with every core busy."""
    return float(os.environ.get("KELVANE_X_ANSWER_SECONDS", "20"))


class Xserver:
    """A connection to an X display, with what the tests ask of it. A request the server
    does not answer within answer_seconds() cuts the connection (a watcher thread shuts
    its socket down), so that the call waiting for it ends as Broken instead of never;
    the opening of the connection is bounded so too."""

    def __init__(self, name, server=None):
        self.name, self.server = name, server
        self.answer_seconds, self.asked_at, self.unanswered = answer_seconds(), None, False
        self.closed = threading.Event()
        self.socket, self.given_up = None, None
        self.errors = []
        threading.Thread(target=self._watch_answers, name=f"answers of {name}", daemon=True).start()
        try:
            self.display = self._call(self._open)
        except BaseException:
            self.closed.set()
            raise
        self.display.set_error_handler(self._note_error)
        self.root = self.display.screen().root
        self._call(self.root.change_attributes, event_mask=X.SubstructureNotifyMask)
        formats = {f.depth: f.bits_per_pixel for f in self.display.display.info.pixmap_formats}
        if formats.get(24) != 32:
            raise Broken(f"display {self.name} keeps 24-bit pictures in {formats.get(24)} bits, not 32")
        self.sync()

    def _open(self):
        """The connection; its socket is known to the watcher from the moment it is made,
        before the server has answered the connection's set-up."""
        _opening[threading.get_ident()] = self
        try:
            return xdisplay.Display(self.name)
        except (xerror.DisplayError, OSError) as error:
            raise Broken(f"cannot open display {self.name}: {error}") from error
        finally:
            _opening.pop(threading.get_ident(), None)

    def _watch_answers(self):
        while not self.closed.wait(0.25):
            asked = self.asked_at
            if asked is not None and time.monotonic() - asked > self.answer_seconds:
                self.unanswered = True
                self._cut()
                return

    def _cut(self):
        # A socket already shut (the server gone) needs no cutting.
        if self.socket is not None:
            with contextlib.suppress(OSError):
                self.socket.shutdown(socket.SHUT_RDWR)

    def _note_error(self, error, request):
        self.errors.append(error)

    def sync(self, about=None):
        """Every request so far has reached the server; an error it answered to one of
        them is judged as _call judges it."""
        self._call(self.display.sync, about=about)

    def _call(self, request, *args, about=None, if_gone=_RAISE, **kwargs):
        """A request, bounded in time (see _watch_answers). Every request goes through
        here, and every X error met here, answered to this request or to one before it, is
        turned into a Fault or a Broken: by `about`, the window asked about, when the
        error says that a window or a drawable is gone (the program's doing once it has
        ended); into `if_gone`, returned, when given and the error says so; else Broken."""
        if self.given_up:
            raise Broken(self.given_up)
        self.asked_at = time.monotonic()
        try:
            answer = request(*args, **kwargs)
        except xerror.ConnectionClosedError as error:
            if self.unanswered:
                raise Broken(f"the X server on {self.name} did not answer a request within "
                             f"{self.answer_seconds:g} s; the connection was cut") from error
            raise Broken(f"the X connection to {self.name} was lost ({error})") from error
        except xerror.XError as error:
            self.errors.append(error)
            answer = None
        except BaseException:
            # A signal (Stopped) raised inside python-xlib mid-request leaves the connection
            # half-way through a reply, where the next request would wait for ever.
            self._give_up("a signal came while it awaited the server's answer")
            raise
        finally:
            self.asked_at = None
        if self.errors:
            errors, self.errors = self.errors, []
            return self._judged(errors[0], about, if_gone)
        return answer

    def _judged(self, error, about, if_gone):
        gone = isinstance(error, (xerror.BadWindow, xerror.BadDrawable))
        if gone and if_gone is not _RAISE:
            return if_gone
        if about is not None and (gone or isinstance(error, xerror.BadMatch)):
            about._gone(f"{_x_error_named(error)} from the X server")
        raise Broken(f"the X server on {self.name} answered a request with {_x_error_named(error)}")

    def _give_up(self, why):
        """Uses the connection no more: its requests are Broken from now on."""
        self.given_up = f"the X connection to {self.name} was given up: {why}"
        self.closed.set()
        self._cut()

    def close(self):
        self.closed.set()
        if self.given_up:
            self.socket.close()
            return
        with contextlib.suppress(Exception):   # a server gone already has nothing to close
            self.display.close()

    def wait_for_events(self, seconds):
        """Waits until the server sends something or `seconds` pass, and drops what came
        (the callers look at the state itself, events only wake them)."""
        if not self._call(self.display.pending_events):
            select.select([self.display.fileno()], [], [], seconds)
        while self._call(self.display.pending_events):
            self._call(self.display.next_event)

    def wait_for_events_keep(self, seconds):
        """Waits until the server sends something or `seconds` pass, leaving the events queued."""
        if not self._call(self.display.pending_events):
            select.select([self.display.fileno()], [], [], seconds)
        self._call(self.display.pending_events)

    def program_windows(self, title=TITLE, program=None):
        """The viewable windows titled as the program's (or `title`), at any depth below the
        root (of `program`, which judges their going, when given)."""
        return [Window(self, w, program)
                for w in self.viewable_windows(lambda w: self._call(w.get_wm_name, if_gone=None) == title)]

    def windows_of_class(self, name):
        """The viewable windows whose WM_CLASS names the class `name`."""
        return self.viewable_windows(lambda w: (self._call(w.get_wm_class, if_gone=None) or (None, None))[1] == name)

    def viewable_windows(self, holds):
        """The viewable windows at any depth below the root of which `holds(xlib window)`
        is true."""
        found, queue = [], [self.root]
        while queue:
            parent = queue.pop()
            tree = self._call(parent.query_tree, if_gone=None)
            for child in tree.children if tree is not None else ():   # none: gone while walked
                attributes = self._call(child.get_attributes, if_gone=None)
                if attributes is None:
                    continue
                if attributes.map_state == X.IsViewable and holds(child):
                    found.append(child)
                queue.append(child)
        return found

    # The keyboard ---------------------------------------------------------------------------

    def reload_keymap(self):
        """Reads the keyboard map again, after another client changed it."""
        first = self.display.display.info.min_keycode
        count = self.display.display.info.max_keycode - first + 1
        self._call(self.display._update_keymap, first, count)

    def keycode(self, keysym):
        """The key that types `keysym` and whether Shift is needed for it."""
        codes = sorted(self.display.keysym_to_keycodes(keysym), key=lambda c: c[1])
        codes = [c for c in codes if c[1] in (0, 1)]
        if not codes:
            raise Broken(f"no key of display {self.name} types keysym 0x{keysym:x}")
        return codes[0][0], codes[0][1] == 1

    def press(self, names, delay=0.0):
        """Presses and releases each key as a keyboard would (XTEST: to the focused window).
        Returns the keysyms pressed, modifiers left out."""
        sent = []
        for name in names:
            mods, keysym = _key_names(name)
            code, shift = self.keycode(keysym)
            held = [self.keycode(XK.string_to_keysym(m))[0] for m in mods]
            if shift and "Shift_L" not in mods:
                held.append(self.keycode(XK.XK_Shift_L)[0])
            for k in held:
                self._call(xtest.fake_input, self.display, X.KeyPress, k)
            self._call(xtest.fake_input, self.display, X.KeyPress, code)
            self._call(xtest.fake_input, self.display, X.KeyRelease, code)
            for k in reversed(held):
                self._call(xtest.fake_input, self.display, X.KeyRelease, k)
            sent.append(keysym)
            if delay:
                self.sync()
                time.sleep(delay)
        self.sync()
        return sent

    def hold(self, name, seconds):
        """Holds a key down for `seconds` (XTEST: to the focused window) and lets it go, as
        a finger would; the server repeats it meanwhile. Returns its keysym."""
        mods, keysym = _key_names(name)
        code, shift = self.keycode(keysym)
        held = [self.keycode(XK.string_to_keysym(m))[0] for m in mods]
        if shift and "Shift_L" not in mods:
            held.append(self.keycode(XK.XK_Shift_L)[0])
        for k in held + [code]:
            self._call(xtest.fake_input, self.display, X.KeyPress, k)
        self.sync()
        time.sleep(seconds)   # held on purpose: what the server does meanwhile is the point
        for k in [code] + held[::-1]:
            self._call(xtest.fake_input, self.display, X.KeyRelease, k)
        self.sync()
        return keysym

    # The pointer ----------------------------------------------------------------------------

    def move_pointer(self, x, y):
        self._call(xtest.fake_input, self.display, X.MotionNotify, x=x, y=y)
        self.sync()

    def button(self, button, down=None):
        """Presses and releases a button (or only presses or releases it, with down)."""
        if down in (None, True):
            self._call(xtest.fake_input, self.display, X.ButtonPress, button)
        if down in (None, False):
            self._call(xtest.fake_input, self.display, X.ButtonRelease, button)
        self.sync()

    def pointer(self):
        reply = self._call(self.root.query_pointer)
        return reply.root_x, reply.root_y


class PictureWaits:
    """Waits on what a picture shows, for anything that grabs one (`grab()`: an RGB
    array): the program's window here, the page's canvas in the browser driver. Every
    wait judges by the picture checks, so noise or one flat colour is never drawn,
    changed or settled, and every wait is bounded."""

    WAIT_SECONDS = 20   # how long a wait for a change lasts unless told

    def wait_for(self, check, what, seconds=None, interval=0.05):
        """Grabs until the picture check `check(frame)` (a function of the picture module)
        holds, for at most `seconds`; returns that frame. A grab that is noise or one flat
        colour where pictures are compared (NotTheWindow) fails at once: no later grab
        makes it comparable. The last frame is kept with the failure."""
        seconds = self.WAIT_SECONDS if seconds is None else seconds
        deadline = self._now() + seconds
        while True:
            frame = self.grab()
            try:
                check(frame)
                return frame
            except picture.Failed as failure:
                reason = failure
            except picture.NotTheWindow as garbage:
                raise self._failed(f"{what}: {garbage}", frame) from None
            if self._now() > deadline:
                raise self._failed(f"{what} (not within {seconds} s{_looks(frame) or f': {reason}'})", frame)
            self._pause(interval)

    # The clock, the pause between grabs and a failure's pictures, apart so that the waits
    # can be given frames and a clock of a test's own.
    def _now(self):
        return time.monotonic()

    def _pause(self, seconds):
        time.sleep(seconds)

    def _failed(self, message, frame):
        raise NotImplementedError

    # Telling a picture of the window from garbage takes some 30 ms a frame, several grabs
    # of a wait's: each picture is told apart once, when it is new (a wait's grabs mostly
    # show what the one before showed).

    def drawn(self, seconds=30, what="the program drew no frame"):
        """Once the program has drawn a frame (the window is black before): that frame, lit
        and a picture of the window (picture.lit). Noise or one flat colour fails at once:
        black is the only picture of an undrawn window."""
        def lit(frame):
            if not picture.lit_mask(frame).any():
                raise picture.Failed("all black")
            picture.lit(picture.comparable_frame(frame))
        return self.wait_for(lit, what, seconds)

    def changed(self, before, what, seconds=None):
        """A picture that differs from `before` (after a key that should change it); one of
        another size differs too. Noise or one flat colour, in either, is never a change."""
        told = []

        def differs(frame):
            if not told:
                told.append(picture.comparable_frame(before, "the picture before"))
            if frame.shape == before.shape and np.array_equal(frame, before):
                raise picture.Failed("the picture is the picture before")
            picture.comparable_frame(frame)
        return self.wait_for(differs, f"{what}: the picture did not change", seconds)

    def settled(self, seconds=30, hold=SETTLE_SECONDS):
        """The picture once it has stayed the same for `hold` seconds since it last changed
        (a paused program has finished its last frame). Noise or one flat colour fails at
        once: it is no picture that can stand still."""
        start = self._now()
        previous, since = self._comparable(self.grab()), self._now()
        while self._now() - start < seconds:
            self._pause(0.1)
            taken = self._now()
            frame = self.grab()
            if frame.shape == previous.shape and np.array_equal(frame, previous):
                if taken - since >= hold:
                    return frame
            else:
                previous, since = self._comparable(frame), self._now()
        raise self._failed(f"the picture never settled within {seconds} s{_looks(previous)}", previous)

    def _comparable(self, frame):
        try:
            return picture.comparable_frame(frame)
        except picture.NotTheWindow as garbage:
            raise self._failed(f"the picture cannot settle: {garbage}", frame) from None

    def moving(self, what, seconds=None):
        """Fails unless the animation runs: the picture changes twice. The program draws at
        most the frame it is on before it reads keys sent before, so the second change is a
        frame drawn after them. Returns the last picture."""
        first = self.grab()
        second = self.changed(first, what, seconds)
        return self.changed(second, what, seconds)


class Window(PictureWaits):
    """One of the program's windows on a display."""

    def __init__(self, x, window, program=None):
        self.x, self.xwindow, self.id = x, window, window.id
        self.program = program
        # Our own interest in its events (other clients' selections are not touched).
        self._call(window.change_attributes,
                   event_mask=X.KeyPressMask | X.StructureNotifyMask | X.FocusChangeMask | X.PropertyChangeMask)
        self._sync()

    def __repr__(self):
        return f"window 0x{self.id:x}"

    def _call(self, request, *args, **kwargs):
        """A request about the window; when the window or its program is gone, that is
        said as such (see _gone)."""
        return self.x._call(request, *args, about=self, **kwargs)

    def _sync(self):
        """Every request so far has reached the server, judged as a request about the window."""
        self.x.sync(about=self)

    def _gone(self, why):
        """The window went from under a request (`why`: what said so): the program's doing
        when it has ended."""
        if self.program is not None and self.program.ended_within(PROGRAM_END_SECONDS):
            raise self.program.ended_fault()
        raise Broken(f"{self}: {why}")

    # What the window system knows of it ---------------------------------------------------------

    def geometry(self):
        """(x, y, width, height), the place relative to the root."""
        g = self._call(self.xwindow.get_geometry)
        place = self._call(self.xwindow.translate_coords, self.x.root, 0, 0)
        return -place.x, -place.y, g.width, g.height

    def size(self):
        g = self._call(self.xwindow.get_geometry)
        return g.width, g.height

    def title(self):
        return self._call(self.xwindow.get_wm_name)

    def wm_class(self):
        """Its WM_CLASS as (instance, class), None when it has none."""
        return self._call(self.xwindow.get_wm_class)

    def client_machine(self):
        """Its WM_CLIENT_MACHINE, None when it has none."""
        return self._call(self.xwindow.get_wm_client_machine)

    def cardinals(self, name):
        """The numbers of its CARDINAL property `name` (_NET_WM_PID, _NET_WM_ICON), None
        when it has no such property; a property of another type or format is a fault."""
        atom = self.x._call(self.x.display.intern_atom, name)
        prop = self._call(self.xwindow.get_full_property, atom, X.AnyPropertyType)
        if prop is None:
            return None
        if prop.property_type != Xatom.CARDINAL or prop.format != 32:
            kind = self.x._call(self.x.display.get_atom_name, prop.property_type)
            raise Fault(f"{self}: {name} is of type {kind}, format {prop.format}, not 32-bit CARDINAL")
        return [int(v) for v in prop.value]

    def until(self, check, seconds=10):
        """Runs `check()` until it raises no Fault, waking when the window's properties
        change: a program names its window to the desktop a moment after it is mapped.
        The fault of the last try is the one raised."""
        deadline = time.monotonic() + seconds
        while True:
            try:
                return check()
            except Fault:
                if time.monotonic() > deadline:
                    raise
            self.x.wait_for_events(min(0.25, max(deadline - time.monotonic(), 0.01)))

    def icons(self):
        """Its _NET_WM_ICON as {size: the 0xAARRGGBB numbers of that square image}, None
        when it has none. Every image is width, height, then its pixels, row by row."""
        numbers = self.cardinals("_NET_WM_ICON")
        if numbers is None:
            return None
        images, at = {}, 0
        while at < len(numbers):
            if at + 2 > len(numbers):
                raise Fault(f"{self}: _NET_WM_ICON ends in half an image header at item {at}")
            width, height = numbers[at], numbers[at + 1]
            pixels = numbers[at + 2:at + 2 + width * height]
            if width != height or len(pixels) != width * height or width in images:
                raise Fault(f"{self}: _NET_WM_ICON holds a {width}x{height} image with {len(pixels)} "
                            f"pixels after the sizes {list(images)}")
            images[width] = np.array(pixels, dtype=np.uint32)
            at += 2 + width * height
        return images

    # WM_NORMAL_HINTS in the order of its 32-bit fields. python-xlib's own reading skips
    # x, y, width and height as obsolete, but programs still set them and a window
    # manager places the window by them when USPosition or PPosition is set.
    SIZE_HINTS = ("flags", "x", "y", "width", "height", "min_width", "min_height", "max_width",
                  "max_height", "width_inc", "height_inc", "min_aspect_num", "min_aspect_den",
                  "max_aspect_num", "max_aspect_den", "base_width", "base_height", "win_gravity")

    def normal_hints(self):
        """Its size hints as a dict of SIZE_HINTS (the fields the property holds), or None
        when it has none."""
        prop = self._call(self.xwindow.get_full_property, Xatom.WM_NORMAL_HINTS, Xatom.WM_SIZE_HINTS)
        if prop is None:
            return None
        if prop.format != 32 or len(prop.value) < 5:
            raise Fault(f"{self}: WM_NORMAL_HINTS holds {len(prop.value)} fields of {prop.format} bits, "
                        "not 32-bit fields from flags to height")
        values = [int(v) for v in prop.value]
        signed = [values[0]] + [v - (1 << 32) if v >= 1 << 31 else v for v in values[1:]]
        return dict(zip(self.SIZE_HINTS, signed))

    def initial_state(self):
        """The state its WM_HINTS ask to start in ("Normal", "Iconic", "Withdrawn"), None
        when they name none."""
        hints = self._call(self.xwindow.get_wm_hints)
        if hints is None or not hints.flags & 2:   # StateHint
            return None
        return {0: "Withdrawn", 1: "Normal", 3: "Iconic"}.get(hints.initial_state, str(hints.initial_state))

    def focus(self):
        """Gives it the keyboard focus and waits until the server says it has it."""
        self._call(self.xwindow.set_input_focus, X.RevertToParent, X.CurrentTime)
        self._sync()
        focus = self._call(self.x.display.get_input_focus).focus
        if getattr(focus, "id", focus) != self.id:
            if not self.exists():
                self._gone("gone before it got the keyboard focus")
            raise Broken(f"{self} did not get the keyboard focus")

    def exists(self):
        return self.x._call(self.xwindow.get_attributes, if_gone=None) is not None

    def wait_gone(self, seconds=10):
        """Waits until the window has been destroyed. A stopped program's window outlives
        its process for a moment: the server drops it once it has read the closed connection."""
        deadline = time.monotonic() + seconds
        while self.exists():
            if time.monotonic() > deadline:
                raise Fault(f"{self} was still there {seconds} s after its program ended")
            self.x.wait_for_events(0.05)
        # The server hands a closed client's ids to the next client: the next program's
        # window may have this one's id, and must still be found.
        self.x.session.windows_taken.discard(self.id)

    # Changing it ---------------------------------------------------------------------------------

    def resize(self, width, height, seconds=10):
        """Resizes it and waits until the server has done so."""
        self._call(self.xwindow.configure, width=width, height=height)
        self._wait_size(width, height, seconds)

    def move(self, x, y):
        self._call(self.xwindow.configure, x=x, y=y)
        self._sync()

    def _wait_size(self, width, height, seconds):
        deadline = time.monotonic() + seconds
        while self.size() != (width, height):
            if time.monotonic() > deadline:
                raise Fault(f"{self} is {'x'.join(map(str, self.size()))} {seconds} s after resizing it "
                            f"to {width}x{height}")
            self.x.wait_for_events(0.05)

    def destroy(self):
        """Destroys it outright, as another client can."""
        self._call(self.xwindow.destroy)
        self._sync()

    # Input ---------------------------------------------------------------------------------------

    def keys(self, *names, confirm=True, seconds=10, delay=0.0):
        """Types the keys (xdotool names) into it as a keyboard would, after focusing it,
        `delay` seconds apart (none: as fast as the server takes them).
        With confirm, fails unless the window received a press of each key, in order:
        once this returns, the program has them and reads them before its next frame."""
        self.focus()
        self._drop_key_events()
        self.x.press(names, delay)
        if confirm:
            self._expect_presses(names, [self._typed_by(name) for name in names], seconds)

    def hold_key(self, name, seconds):
        """Holds a key down in it for `seconds` (after focusing it) and lets it go. Fails
        unless the window received only presses of that key, at least one; returns how
        many (the server's autorepeat adds to the first)."""
        self.focus()
        self._drop_key_events()
        self.x.hold(name, seconds)
        self._sync()   # the repeats were sent before the reply
        self._collect_keys()
        got, want = self.received, self._typed_by(name)
        wrong = [f"0x{k:x}" for k in got if k != want]
        if not got or wrong:
            self._keys_lost(f"{self} received {len(got)} presses while '{name}' was held"
                            f"{', other keys: ' + ' '.join(wrong) if wrong else ''}")
        return len(got)

    def post_keys(self, *names):
        """Sends the keys to it as events of the server's (XSendEvent): they reach this
        window whatever has the focus, as a key press reaches a client. No confirmation:
        the window would see only what it is sent."""
        from Xlib.protocol import event as xevent
        for name in names:
            mods, keysym = _key_names(name)
            code, shift = self.x.keycode(keysym)
            state = (X.ShiftMask if shift or "Shift_L" in mods else 0) | \
                (X.ControlMask if "Control_L" in mods else 0) | (X.Mod1Mask if "Alt_L" in mods else 0)
            for kind in (xevent.KeyPress, xevent.KeyRelease):
                ev = kind(time=X.CurrentTime, root=self.x.root, window=self.xwindow, same_screen=1,
                          child=X.NONE, root_x=0, root_y=0, event_x=0, event_y=0, state=state, detail=code)
                self._call(self.xwindow.send_event, ev, propagate=True)
        self._sync()

    def _drop_key_events(self):
        self._sync()
        self.received = []
        self._collect_keys()
        self.received = []

    def _collect_keys(self):
        d = self.x.display
        while self.x._call(d.pending_events):
            event = self.x._call(d.next_event)
            if event.type == X.KeyPress and event.window.id == self.id:
                if d.keycode_to_keysym(event.detail, 0) not in MODIFIER_KEYSYMS:
                    self.received.append(_typed(d, event.detail, event.state))

    def _typed_by(self, name):
        """The keysym the window receives for a press of `name`, with the modifiers it is
        sent with (Shift where the name or the key's second symbol asks for it)."""
        mods, keysym = _key_names(name)
        code, shift = self.x.keycode(keysym)
        return _typed(self.x.display, code, X.ShiftMask if shift or "Shift_L" in mods else 0)

    def _expect_presses(self, names, sent, seconds):
        deadline = time.monotonic() + seconds
        while len(self.received) < len(sent) and time.monotonic() < deadline:
            self.x.wait_for_events_keep(0.05)
            self._collect_keys()
        got = self.received
        if len(got) != len(sent):
            self._keys_lost(f"{self} received {len(got)} key presses, {len(sent)} were sent "
                            f"({' '.join(names)}){': ' if got else ''}{' '.join(f'0x{k:x}' for k in got)}")
        wrong = [f"{name} got 0x{keysym:x}" for name, want, keysym in zip(names, sent, got) if keysym != want]
        if wrong:
            self._keys_lost(f"{self} received other keys than were sent ({' '.join(names)}): {', '.join(wrong)}")

    def _keys_lost(self, message):
        """The presses are seen by our own selection on the window, whatever the program
        does with them: keys that do not arrive as sent were lost on the way (XTEST, the
        keyboard map), unless the program has ended and its window with it."""
        if self.program is not None and not self.program.alive():
            raise Fault(f"{self.program.name} ended (status {self.program.status}){self.program.last_words()}; "
                        f"{message}")
        raise Broken(f"{message}; lost between XTEST and the window, not by the program")

    def point(self, x, y):
        """Moves the pointer to (x, y) in the window."""
        wx, wy, _, _ = self.geometry()
        self.x.move_pointer(wx + x, wy + y)

    def click(self, button, x=None, y=None):
        if x is not None:
            self.point(x, y)
        self.x.button(button)

    def drag(self, button, path):
        """Presses `button` at the first point of `path`, moves through the rest, releases."""
        self.point(*path[0])
        self.x.button(button, down=True)
        for p in path[1:]:
            self.point(*p)
        self.x.button(button, down=False)

    def pointer(self):
        """Where the pointer is, in the window."""
        wx, wy, _, _ = self.geometry()
        px, py = self.x.pointer()
        return px - wx, py - wy

    # Pictures ------------------------------------------------------------------------------------

    def _pause(self, seconds):
        self.x.wait_for_events_keep(seconds)
        self._collect_keys()

    def _failed(self, message, frame):
        return self.x.session.failed(message, last=frame)

    def grab(self):
        """The window's picture as an RGB array (height, width, 3)."""
        width, height = self.size()
        reply = self._call(self.xwindow.get_image, 0, 0, width, height, X.ZPixmap, 0xFFFFFFFF)
        data = reply.data
        if reply.depth != 24 or len(data) != width * height * 4:
            raise Broken(f"a grab of {self} ({width}x{height}) came back with {len(data)} bytes at depth "
                         f"{reply.depth}, not {width * height * 4} at 24")
        # The server's bytes are blue, green, red and a pad byte a pixel. Copied a channel at
        # a time: five times faster than numpy's copy of the reversed view, and contiguous,
        # which keeps the comparisons of whole pictures fast.
        server = np.frombuffer(data, dtype=np.uint8).reshape(height, width, 4)
        frame = np.empty((height, width, 3), dtype=np.uint8)
        for channel in range(3):
            frame[:, :, channel] = server[:, :, 2 - channel]
        return frame


def _typed(display, code, state):
    """The keysym a press of key `code` types with the modifiers of `state`, as the core
    protocol reads a key's pair of symbols: the second with Shift; with Caps Lock and no
    Shift, a letter's capital. Control and the others change no keysym."""
    first = display.keycode_to_keysym(code, 0)
    second = display.keycode_to_keysym(code, 1) or _capital(first)
    if state & X.ShiftMask:
        return second
    if state & X.LockMask:
        return _capital(first)
    return first


def _capital(keysym):
    """A Latin-1 letter's capital; any other keysym itself."""
    capital = chr(keysym).upper() if keysym < 0x100 else ""
    return ord(capital) if len(capital) == 1 and ord(capital) < 0x100 else keysym


def _looks(frame):
    """What a picture that failed a wait shows, where that is the story: all black, or one
    colour throughout."""
    first = frame[0, 0]
    if not (frame == first).all():
        return ""
    if not first.any():
        return "; the window is all black"
    return f"; the window is one colour, rgb{tuple(map(int, first))}"


# ---- the session ----------------------------------------------------------------------------

class Session:
    """What one test starts, and its end: the processes, the X servers, a scratch folder.
    Pictures are written to `keep_dir` (the test's working folder) only when a check fails."""

    def __init__(self, name, keep_dir=None):
        self.name = name
        self.keep_dir = keep_dir or os.getcwd()
        self.folder = tempfile.mkdtemp(prefix=f"kelvane-{name}.")
        try:
            self.guard = _Guard("" if os.environ.get("KELVANE_KEEP_CAPTURES") else self.folder)
        except BaseException:
            shutil.rmtree(self.folder, ignore_errors=True)
            raise
        self.programs, self.servers = [], []
        self.x = None
        self.windows_taken = set()
        self.kept = 0

    def __enter__(self):
        return self

    def __exit__(self, kind, error, trace):
        """The cleanup runs to its end whatever it meets. What it could not do ends a test
        that passed as Broken; a test that failed, broke or was stopped keeps that, with
        the cleanup's troubles said on standard error."""
        stopped, troubles = self.close()
        if error is not None:
            for trouble in troubles:
                print(f"cleanup of {self.name}: {trouble}", file=sys.stderr)
            return False
        if stopped is not None:
            raise stopped
        if troubles:
            raise Broken(f"the cleanup of {self.name} could not finish: {'; '.join(map(str, troubles))}")
        return False

    def close(self):
        """Stops everything the session started and removes its folder: each step runs,
        whatever the one before it met. Returns the signal that asked to stop meanwhile
        (Stopped, None) and what the steps could not do."""
        # Ended as a user would while the display is still there, then the rest.
        steps = [*(program.end_as_a_user for program in reversed(self.programs)),
                 *(x.close for x in self.servers),
                 *(program.stop for program in reversed(self.programs)),
                 self._say_sanitized_runs, self.guard.close, self._remove_folder]
        stopped, troubles = None, []
        for step in steps:
            try:
                step()
            except Stopped as signalled:
                stopped = stopped or signalled
            except Exception as trouble:   # noqa: BLE001  (said, and the next step runs)
                troubles.append(trouble)
        return stopped, troubles

    def _remove_folder(self):
        if os.environ.get("KELVANE_KEEP_CAPTURES"):
            print(f"files kept in {self.folder}", file=sys.stderr)
        else:
            shutil.rmtree(self.folder, ignore_errors=True)

    def _say_sanitized_runs(self):
        """How many runs behind the sanitizer check had their leak check run and read."""
        started = [p for p in self.programs if p.sanitized_log]
        if not started:
            return
        # Runs of one name share a folder, and so a log.
        notes = [note for log in dict.fromkeys(p.sanitized_log for p in started) for note in _lines(log)]
        read = sum(1 for note in notes if note.startswith("leak check read"))
        print(f"sanitized: {len(started)} run(s) behind the check, {read} with their leak check read"
              + "".join(f"; {note}" for note in notes if not note.startswith("leak check read")))

    def launcher(self):
        """The command put before the program where the tree needs one (the sanitizer check)."""
        return shlex.split(os.environ.get("KELVANE_LAUNCHER", ""))

    def start(self, argv, name="kelvane", env=None, launcher=True, cwd=None):
        """Starts a command in a session of its own (stdin from /dev/null), on this session's
        display; with launcher, KELVANE_LAUNCHER goes in front. A variable of `env` whose
        value is None is left out of its environment (env={"DISPLAY": None}: no display)."""
        full = (self.launcher() if launcher else []) + list(argv)
        environment = dict(os.environ)
        if launcher and self.launcher() and os.path.basename(self.launcher()[0]) == "sanitized.sh":
            environment["KELVANE_SANITIZED_LOG"] = os.path.join(self.folder, name, "sanitized")
        if self.x is not None:
            environment["DISPLAY"] = self.x.name
        for variable, value in (env or {}).items():
            if value is None:
                environment.pop(variable, None)
            else:
                environment[variable] = value
        program = Program(self, name, full, environment, cwd)
        self.programs.append(program)
        return program

    def xvfb(self, screen="1280x1024x24", options=(), seconds=None):
        """A private X server on a display it finds itself (-displayfd); this session's
        display from then on."""
        seconds = seconds or float(os.environ.get("KELVANE_XVFB_READY_SECONDS", "15"))
        read, write = os.pipe()
        try:
            server = self._start_server(screen, options, write)
        finally:
            os.close(write)
        number = b""
        deadline = time.monotonic() + seconds
        with os.fdopen(read, "rb") as pipe:
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([pipe], [], [], left)[0]:
                    server.stop()
                    raise Broken(f"Xvfb did not become ready within {seconds:g} s; check that it runs "
                                 "(Xvfb -help) or reinstall it (tools/deps.sh run)")
                chunk = os.read(pipe.fileno(), 64)
                if not chunk:
                    break
                number += chunk
        if not number.strip().isdigit():
            server.stop()
            why = [line for line in server.stderr().splitlines() if line.strip()]
            fatal = [line for line in why if any(w in line.lower() for w in ("fatal", "error", "fail"))]
            said = (fatal or why or [""])[-1 if not fatal else 0]
            raise Broken(f"Xvfb did not start{f' ({said})' if said else ''}; check that the xvfb package "
                         "works (tools/deps.sh run)")
        self.guard.watch_server(int(number), server.pid, server.started, processes.socket_made(int(number)))
        x = Xserver(f":{int(number)}", server)
        x.session = self
        self.servers.append(x)
        self.x = x
        # Window ids are the server's: a new server's windows may have an old one's ids.
        self.windows_taken = set()
        return x

    def kill_server(self, x=None, sig=signal.SIGKILL):
        """Ends an X server of this session's (the current one by default) with `sig`, as a
        crash or a shutdown would; SIGKILL follows if it outlives that. The driver's own
        connection is closed first: it has nothing more to ask that server, and a request
        on the broken connection would be Broken. The session has no display after its
        current one is killed."""
        x = x or self.x
        x.close()
        x.server.stop(sig)
        if self.x is x:
            self.x = None

    def _start_server(self, screen, options, write):
        argv = ["Xvfb", "-displayfd", str(write), "-screen", "0", screen, "-nolisten", "tcp", "-noreset",
                *options]
        program = Program(self, f"xvfb{len(self.servers)}", argv, None, pass_fds=(write,),
                          cannot_start="cannot start Xvfb (install it: tools/deps.sh run)")
        self.programs.append(program)
        return program

    # Failures ---------------------------------------------------------------------------------

    def keep(self, frame, label):
        """Writes a picture into the test's folder, for the log; returns its path."""
        from PIL import Image
        self.kept += 1
        path = os.path.join(self.keep_dir, f"{self.name}-{self.kept:02d}-{label}.png")
        Image.fromarray(frame).save(path)
        return path

    def failed(self, message, last=None, **frames):
        """A Fault for `message`, with the pictures it is about written for the log."""
        pictures = dict(frames)
        if last is not None:
            pictures["last"] = last
        kept = [f"{label}: {self.keep(frame, label)}" for label, frame in pictures.items()
                if frame is not None]
        return Fault(message + (f" (kept {', '.join(kept)})" if kept else ""))


def _named_frames(frames):
    """The frames a check was given, by name; the members of a list of them (as
    outline_seen takes) each under a name of its own."""
    named = {}
    for i, frame in enumerate(frames):
        if isinstance(frame, np.ndarray):
            named[f"picture{i}"] = frame
        elif isinstance(frame, (list, tuple)):
            named.update((f"picture{i}-{j}", f) for j, f in enumerate(frame) if isinstance(f, np.ndarray))
    return named


def judge(session, check, *frames, what, **options):
    """Runs a picture check (a function of the picture module) on grabbed frames; a check
    that does not hold is a Fault that says `what`, with the frames kept; one that cannot
    judge is Broken. A grab is the server's own copy of the window's pixels: a frame that
    is noise or one flat colour (NotTheWindow) is what the program shows, so that is a
    Fault too."""
    try:
        return check(*frames, **options)
    except (picture.Failed, picture.NotTheWindow) as failure:
        named = _named_frames(frames)
        raise session.failed(f"{what}: {failure}", **named) from None


def main(test, name=None):
    """Runs `test(session)` and exits with the status that says how it ended."""
    name = name or os.path.splitext(os.path.basename(sys.argv[0]))[0]

    def stop(signum, _frame):
        raise Stopped(signum)

    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, stop)
    status = 0
    try:
        with Session(name) as session:
            test(session)
        print(f"{name}: ok")
    except Fault as fault:
        print(f"FAIL: {fault}", file=sys.stderr)
        status = 1
    except Broken as broken:
        print(f"BROKEN: {broken}", file=sys.stderr)
        status = BROKEN_STATUS
    except Stopped as stopped:
        print(f"{name}: {stopped}", file=sys.stderr)
        status = stopped.status
    except SystemExit as early:   # a helper that exits skips the checks after it
        print(f"BROKEN: {name} ended before its end, by sys.exit({early.code!r}): what came after was "
              "never checked", file=sys.stderr)
        status = BROKEN_STATUS
    except Exception:   # a fault of the test or a tool, never an answer about the program
        import traceback
        print(f"BROKEN: {name} could not run to its end:", file=sys.stderr)
        traceback.print_exc()
        status = 3
    sys.exit(status)

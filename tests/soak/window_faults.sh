#!/usr/bin/env bash
# Window-system faults: the X server going away, the window being closed the way a
# window manager asks (WM_DELETE_WINDOW) and the window being destroyed outright by
# another client. Each must end the program promptly, running or paused, through
# GLUT's own path: GLUT exits with 0 when asked to close, and Xlib's default handlers
# (which GLUT keeps) exit with 1 when the connection breaks or a request fails on a
# window that is gone. The program is never left spinning and nothing is left behind.
#
# A window destroyed while the animation is paused goes unnoticed: freeglut ignores
# DestroyNotify and no frame is drawn until a key that can no longer arrive. That case
# is run to its end with the server going away, which ends it like the others.
# Starts one X server per case, so it runs without tests/with-xvfb.sh.
set -u
here=$(dirname "$0")
source "$here/../e2e/lib.sh"
source "$here/soak_lib.sh"
: "${KELVANE_BIN:?}" "${KELVANE_CLOSE_WINDOW:?}"
limit=10     # seconds the program may take to end; it takes well under one


server_up() { [ -n "${session_pid[xvfb]:-}" ]; }
kill_server() { proc_stop xvfb "$1"; }

# fault | paused first | statuses accepted. When the server goes away, the program may
# be writing to the broken connection at that moment: the kernel then ends it with SIGPIPE
# (141) before Xlib sees the error and exits with 1. Either is the window system ending
# it at once; which one is a race between the two, not a choice of ours.
cases=(
  "server-killed|no|1 141"
  "server-killed|yes|1 141"
  "server-terminated|no|1 141"
  "server-terminated|yes|1 141"
  "close-requested|no|0"
  "close-requested|yes|0"
  "window-destroyed|no|1"
  "window-destroyed-then-server-killed|yes|1 141"
)
failures=0
for row in "${cases[@]}"; do
  IFS='|' read -r fault paused want <<<"$row"
  name="$fault (paused: $paused)"
  xvfb_start
  session_window=()
  launch program "$KELVANE_BIN"
  window=${session_window[program]}
  kelvane_window=$window
  xdo windowfocus --sync "$window"
  err=$(proc_err program)
  program=$(proc_find program "$KELVANE_BIN") || fail "$name: no process runs $KELVANE_BIN in the program's session"
  # Running: its frames are on screen; paused: 'a' reached it and the picture stands.
  if [ "$paused" = yes ]; then
    pause_and_capture "$kelvane_scratch/paused.png"
  else
    expect_moving "$name: the program does not animate"
  fi
  t0=${EPOCHREALTIME/./}
  case $fault in
    server-killed) kill_server KILL ;;
    server-terminated) kill_server TERM ;;
    close-requested) "$KELVANE_CLOSE_WINDOW" "$window" || fail "$name: could not send the close request" ;;
    window-destroyed) xdo windowclose "$window" ;;
    window-destroyed-then-server-killed)
      xdo windowclose "$window"
      # A fixed wait on purpose: the program must not end during it.
      sleep 1
      proc_alive program || fail "$name: ended before the server went away"
      t0=${EPOCHREALTIME/./}
      kill_server KILL ;;
  esac
  exit_status=$(proc_wait program "$limit")
  took=$(((${EPOCHREALTIME/./} - t0) / 1000))
  server_up && kill_server TERM
  if [[ " $want " != *" $exit_status "* ]]; then
    echo "FAIL: $name: status $exit_status after $took ms, expected $want" >&2
    cat "$err" >&2
    failures=$((failures + 1))
  elif [ -e "/proc/$program" ]; then
    echo "FAIL: $name: process $program is still there" >&2
    failures=$((failures + 1))
  else
    echo "ok: $name: status $exit_status after $took ms ($(grep -m1 -v '^$' "$err" || echo 'no message'))"
  fi
done
[ "$failures" -eq 0 ] || fail "$failures case(s) failed"
echo "window faults: passed"

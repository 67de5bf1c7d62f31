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

work=$(mktemp -d)
xvfb=""
trap 'stop_all; [ -n "$xvfb" ] && kill -9 "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT

start_server() {
  local fifo=$work/displayfd display
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" 2>/dev/null &
  xvfb=$!
  exec 4<"$fifo"
  rm -f "$fifo"
  read -r -t 20 display <&4 || fail "Xvfb did not start"
  exec 4<&-
  export DISPLAY=":$display"
}

kill_server() { kill "-$1" "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; xvfb=""; }

# fault | paused first | status expected
cases=(
  "server-killed|no|1"
  "server-killed|yes|1"
  "server-terminated|no|1"
  "server-terminated|yes|1"
  "close-requested|no|0"
  "close-requested|yes|0"
  "window-destroyed|no|1"
  "window-destroyed-then-server-killed|yes|1"
)
failures=0
for row in "${cases[@]}"; do
  IFS='|' read -r fault paused want <<<"$row"
  name="$fault (paused: $paused)"
  start_server
  launched_pid=() launched_window=()
  launch program "$KELVANE_BIN" 2>"$work/err"
  window=${launched_window[program]}
  program=$(program_pid program "$(readlink -f "$KELVANE_BIN")")
  sleep 1
  [ "$paused" = yes ] && xdotool key --window "$window" a 2>/dev/null && sleep 0.3
  t0=${EPOCHREALTIME/./}
  case $fault in
    server-killed) kill_server KILL ;;
    server-terminated) kill_server TERM ;;
    close-requested) "$KELVANE_CLOSE_WINDOW" "$window" || fail "$name: could not send the close request" ;;
    window-destroyed) xdotool windowclose "$window" 2>/dev/null ;;
    window-destroyed-then-server-killed)
      xdotool windowclose "$window" 2>/dev/null
      sleep 1
      is_alive program || fail "$name: ended before the server went away"
      t0=${EPOCHREALTIME/./}
      kill_server KILL ;;
  esac
  await_exit program "$limit"
  took=$(((${EPOCHREALTIME/./} - t0) / 1000))
  [ -n "$xvfb" ] && kill_server TERM
  if [ "$exit_status" != "$want" ]; then
    echo "FAIL: $name: status $exit_status after $took ms, expected $want" >&2
    cat "$work/err" >&2
    failures=$((failures + 1))
  elif [ -n "$program" ] && [ -e "/proc/$program" ]; then
    echo "FAIL: $name: process $program is still there" >&2
    failures=$((failures + 1))
  else
    echo "ok: $name: status $exit_status after $took ms ($(grep -m1 -v '^$' "$work/err" || echo 'no message'))"
  fi
done
[ "$failures" -eq 0 ] || fail "$failures case(s) failed"
echo "window faults: passed"

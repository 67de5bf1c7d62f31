# Shared helpers for tests that meet the built program as a user does: a real window on
# a private Xvfb display, real X key events, screenshots. Source it from a bash test that
# runs under tests/with-xvfb.sh (DISPLAY is set).
#
# KELVANE_BIN      the binary to run (required)
# KELVANE_LAUNCHER an optional command put before it (the sanitizer check)

readonly KELVANE_TITLE="Kelvane 3, Halloween, 2003, Brannoch"
kelvane_pid=""
kelvane_window=""

fail() { echo "FAIL: $*" >&2; exit 1; }

# Starts the program and waits until its window is mapped; sets kelvane_pid and
# kelvane_window. Extra arguments go to the program.
start_kelvane() {
  # shellcheck disable=SC2086
  ${KELVANE_LAUNCHER:-} "$KELVANE_BIN" "$@" &
  kelvane_pid=$!
  local i
  for i in $(seq 1 200); do
    kelvane_window=$(xdotool search --onlyvisible --name "^${KELVANE_TITLE}\$" 2>/dev/null | head -n 1)
    [ -n "$kelvane_window" ] && return 0
    kill -0 "$kelvane_pid" 2>/dev/null || fail "the program ended before its window appeared"
    sleep 0.05
  done
  fail "no window titled '$KELVANE_TITLE' appeared"
}

# Sends one key (an xdotool key name: q, a, z, Z, 2, 3, space, ...) to the window.
send_key() {
  xdotool key --window "$kelvane_window" "$1" 2>/dev/null
}

# Waits for the program to end (at most $1 seconds, default 10) and prints its status.
wait_kelvane() {
  local limit=${1:-10} i
  for i in $(seq 1 $((limit * 20))); do
    if ! kill -0 "$kelvane_pid" 2>/dev/null; then
      wait "$kelvane_pid"
      echo $?
      return 0
    fi
    sleep 0.05
  done
  kill -9 "$kelvane_pid" 2>/dev/null
  wait "$kelvane_pid" 2>/dev/null
  echo timeout
}

# Ends a program still running at the end of a test.
stop_kelvane() {
  [ -n "$kelvane_pid" ] && kill -9 "$kelvane_pid" 2>/dev/null && wait "$kelvane_pid" 2>/dev/null
  kelvane_pid=""
}

# Captures the window's picture to the given PNG file.
capture_window() {
  import -window "$kelvane_window" "$1" 2>/dev/null || fail "could not capture the window"
}

# Prints the number of pixels of a PNG whose colour is within 'fuzz' of a colour:
# count_colour file.png "#ff0000" 10%
count_colour() {
  convert "$1" -fuzz "${3:-10%}" -fill white -opaque "$2" -fill black +opaque white \
    -format '%[fx:int(mean*w*h+0.5)]' info: 2>/dev/null
}

# Prints how many pixels two PNGs of equal size differ in.
pixels_differing() {
  compare -metric AE "$1" "$2" null: 2>&1 | awk '{print int($1)}'
}

# shellcheck shell=bash
# Helpers for tests that meet kelvane.exe under Wine as a user does: its window on a
# private Xvfb display (run the test under tests/with-xvfb.sh), X key events through
# xdotool, screenshots judged with ImageMagick. Every tool's failure fails the test.
#
# KELVANE_EXE          the Windows program
# KELVANE_WINE         tests/windows/wine.sh
# KELVANE_WINE_PREFIX  the Wine prefix it runs in

readonly WIN_TITLE="Kelvane 3, Halloween, 2003, Brannoch"
win_pid=""
win_window=""
win_dir=$(mktemp -d)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

win_cleanup() {
  if [ -n "$win_pid" ] && kill -0 "$win_pid" 2>/dev/null; then
    kill "$win_pid" 2>/dev/null
    wait "$win_pid" 2>/dev/null
  fi
  rm -rf "$win_dir"
}
trap win_cleanup EXIT

# Runs a tool; fails the test with its own message when the tool fails.
run_tool() {
  local out
  out=$("$@" 2>"$win_dir/tool.err") || fail "$1 failed ($*): $(cat "$win_dir/tool.err")"
  printf '%s' "$out"
}

# A whole number printed by a tool, or the test fails.
expect_number() { # what value
  [[ $2 =~ ^[0-9]+$ ]] || fail "$1: not a number: '$2'"
  printf '%s' "$2"
}

# Starts the program with its output in $win_dir, waits for its window and sets win_pid
# and win_window.
win_start() {
  "$KELVANE_WINE" "$KELVANE_WINE_PREFIX" "$KELVANE_EXE" </dev/null \
    >"$win_dir/stdout" 2>"$win_dir/stderr" &
  win_pid=$!
  for _ in $(seq 1 600); do
    win_window=$(xdotool search --onlyvisible --name "^${WIN_TITLE}\$" 2>/dev/null | head -n 1)
    [ -n "$win_window" ] && return 0
    kill -0 "$win_pid" 2>/dev/null ||
      fail "the program ended before its window appeared: $(tail -n 5 "$win_dir/stderr")"
    sleep 0.05
  done
  fail "no window titled '$WIN_TITLE' appeared"
}

win_stdout() { cat "$win_dir/stdout"; }
win_stderr() { cat "$win_dir/stderr"; }

# Key names as xdotool takes them. Wine reads the state of Shift from the event, so an
# upper-case letter is sent as shift+letter.
win_keys() {
  local key
  for key in "$@"; do
    run_tool xdotool key --window "$win_window" "$key" >/dev/null
    sleep 0.1
  done
}

# Waits for the program to end and sets win_status to its exit status. Not in a
# subshell: only the shell that started the program can wait for it.
win_status=""
# shellcheck disable=SC2034 # win_status is read by the tests that source this
win_wait_exit() { # seconds
  for _ in $(seq 1 $(($1 * 20))); do
    if ! kill -0 "$win_pid" 2>/dev/null; then
      win_status=0
      wait "$win_pid" || win_status=$?
      win_pid=""
      return 0
    fi
    sleep 0.05
  done
  fail "the program was still running $1 s later"
}

# A screenshot of the window's client area, checked to be 640 x 480.
win_capture() { # file
  run_tool import -window "$win_window" "png:$1" >/dev/null
  local size
  size=$(run_tool identify -format '%wx%h' "$1")
  [ "$size" = 640x480 ] || fail "capture $1 is $size, not 640x480"
}

pixels_differing() { # a.png b.png
  local out status=0
  out=$(compare -metric AE "$1" "$2" null: 2>&1) || status=$?
  [ "$status" -le 1 ] || fail "compare failed: $out"
  expect_number "pixels differing between $1 and $2" "$out"
}

# Pixels whose brightest channel reaches 16 of 255, outside the rectangle given (all
# of them when none is given).
lit_outside() { # picture [left top right bottom]
  local mask=()
  [ $# -eq 5 ] && mask=(-fill black -draw "rectangle $2,$3 $4,$5")
  expect_number "lit pixels of $1" "$(run_tool convert "$1" "${mask[@]}" -separate -evaluate-sequence max \
    -threshold 6% -format '%[fx:round(mean*w*h)]' info:)"
}

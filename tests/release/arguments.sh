#!/usr/bin/env bash
# The program has no options of its own: --help, --version and an option nobody knows go
# to GLUT like any other argument. Without a display each ends as GLUT ends it (its one
# line on standard error, status 1, nothing on standard output); with one, each opens
# the animation's window as a bare start does, and 'q' ends it with 255.
# Run under tests/with-xvfb.sh. KELVANE_BIN: the program.
source "$(dirname "$0")/../e2e/lib.sh"
cd "$kelvane_scratch" || exit 1

for option in --help --version --frobnicate; do
  name=arg$option
  status=0
  env -u DISPLAY "$KELVANE_BIN" "$option" >"$name.out" 2>"$name.err" || status=$?
  [ "$status" -eq 1 ] || fail "$option without a display: status $status, not GLUT's 1"
  [ ! -s "$name.out" ] || fail "$option without a display printed: $(cat "$name.out")"
  want="freeglut ($KELVANE_BIN): failed to open display ''"
  [ "$(cat "$name.err")" = "$want" ] ||
    fail "$option without a display: standard error is '$(cat "$name.err")', not GLUT's '$want'"

  start_kelvane "$option"
  shows_something() {
    capture_window "$name.png"
    picture_run lit "$name.png"
  }
  poll_until 10 shows_something || fail "$option: the window stays black"
  quit_with_255
  expect_silence
done
echo "arguments: ok"

#!/usr/bin/env bash
# kelvane.exe has no options of its own either: --help, --version and an option nobody
# knows go to freeglut. Without a display Wine cannot make the window, and each ends as
# freeglut ends it: its one line on standard error, status 1, nothing on standard
# output. With one, each opens the animation's window, says on standard error what a
# start without arguments says (freeglut's remark on Wine's screen), and 'q' ends it
# with 255.
# Run under tests/with-xvfb.sh; KELVANE_EXE, KELVANE_WINE, KELVANE_WINE_PREFIX as for
# tests/windows/lib.sh.
source "$(dirname "$0")/lib.sh"
cd "$kelvane_scratch" || exit 1
exe_name=$(basename "$KELVANE_EXE")

# program_run [option]: the window, its picture, 'q'; sets run_stderr.
program_run() {
  proc_stop kelvane
  session_window=()
  proc_start kelvane "$KELVANE_WINE" "$KELVANE_WINE_PREFIX" "$KELVANE_EXE" "$@"
  kelvane_window kelvane
  kelvane_window=${session_window[kelvane]}
  win_wait_drawn "$kelvane_scratch/run$*.png"
  win_end_with q
  local status
  status=$(wait_kelvane 20)
  [ "$status" = 255 ] || fail "${1:-no option}: 'q' should end the program with 255, got: $status"
  [ -z "$(kelvane_stdout)" ] || fail "${1:-no option}: the program printed: $(kelvane_stdout)"
  run_stderr=$(kelvane_stderr)
}
program_run
bare_stderr=$run_stderr

for option in --help --version --frobnicate; do
  name=arg$option
  status=0
  env -u DISPLAY "$KELVANE_WINE" "$KELVANE_WINE_PREFIX" "$KELVANE_EXE" "$option" >"$name.out" 2>"$name.err" || status=$?
  [ "$status" -eq 1 ] || fail "$option without a display: status $status, not freeglut's 1: $(cat "$name.err")"
  [ ! -s "$name.out" ] || fail "$option without a display printed: $(cat "$name.out")"
  line=$(tr -d '\r' <"$name.err")
  [[ $line == "freeglut ("*"\\$exe_name): Failed to create a window ($kelvane_title)!" ]] ||
    fail "$option without a display: standard error is '$line', not freeglut's one line"

  program_run "$option"
  [ "$run_stderr" = "$bare_stderr" ] ||
    fail "$option: standard error '$run_stderr', where a start without it says '$bare_stderr'"
done
echo "arguments: ok"

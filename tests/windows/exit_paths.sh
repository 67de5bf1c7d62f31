#!/usr/bin/env bash
# Both ways the program ends go through the C library's exit, so the exit handlers run:
# 'q' (status -1, which Wine reports as 255) and closing the window (freeglut's own
# exit(0)). Seen in Wine's relay trace of the C runtime's exit and free and of
# ExitProcess: exit is called with the status, then the handlers free the bodies and
# the field's list, and only then does the process end.
set -u
source "$(dirname "$0")/lib.sh"
cd "$kelvane_scratch" || exit 1

# The trace between the program's exit call and ExitProcess, as "exit STATUS", "frees N"
# and "ExitProcess STATUS" lines.
exit_trace() {
  awk '
    /Call msvcrt\.exit\(/ { match($0, /exit\([0-9a-f]+\)/); print "exit " substr($0, RSTART + 5, RLENGTH - 6); open = 1 }
    open && /Call msvcrt\.free\(/ { frees++ }
    /Call KERNEL32\.ExitProcess\(/ && open { print "frees " frees + 0; match($0, /ExitProcess\([0-9a-f]+\)/)
      print "ExitProcess " substr($0, RSTART + 12, RLENGTH - 13); open = 0 }
  ' "$(proc_err kelvane)"
}

# ending key, expected status expected-exit-argument
while read -r keys want_status want_exit; do
  win_start KELVANE_WINE_RELAY='msvcrt.exit;msvcrt.free;kernel32.ExitProcess'
  # The key goes in once the program runs its loop: its first frame is on the window.
  win_wait_drawn "first-$keys.png"
  win_end_with "$keys"
  status=$(wait_kelvane 30)
  [ "$status" = "$want_status" ] || fail "$keys: status $status, not $want_status"
  trace=$(exit_trace) || fail "$keys: awk could not read the trace in $(proc_err kelvane)"
  [ "$(grep -c '^exit ' <<<"$trace")" = 1 ] || fail "$keys: not one call of exit: $trace"
  grep -qx "exit $want_exit" <<<"$trace" || fail "$keys: exit not called with $want_exit: $trace"
  grep -qx "ExitProcess $want_exit" <<<"$trace" || fail "$keys: process not ended with $want_exit: $trace"
  # Up to 35 bodies (fewer when one just fell out) and the list that held them.
  frees=$(sed -n 's/^frees //p' <<<"$trace")
  [[ $frees =~ ^[0-9]+$ ]] || fail "$keys: frees: not a number: '$frees'"
  [ "$frees" -ge 30 ] || fail "$keys: the exit handlers freed only $frees blocks: $trace"
done <<'CASES'
q 255 ffffffff
alt+F4 0 00000000
CASES
echo "exit_paths: ok"

#!/usr/bin/env bash
# The capture tool's help and its answer to options it does not know: the usage on
# standard output and status 0 when asked for, and on standard error after one line
# naming the option, with status 2, when not. Nothing is started either way.
source "$(dirname "$0")/lib.sh"
track_processes
capture="$REPO/tools/capture.sh"

# The usage is the option list of the script's header, one line per option, with the
# interval's minimum and the variables it reads.
usage_shown() { # text
  grep -q '^Usage: tools/capture.sh \[options\]' <<<"$1" &&
    grep -qE '^ +-h, --help ' <<<"$1" && grep -qE '^ +-D NUMBER ' <<<"$1" &&
    grep -qE '^ +-i SECONDS .*at least 0\.02' <<<"$1" &&
    grep -qE '^ +KELVANE_BIN ' <<<"$1" && grep -qE '^ +KELVANE_LAUNCHER ' <<<"$1" &&
    grep -qE '^ +KELVANE_XVFB_READY_SECONDS ' <<<"$1"
}

# case | arguments | status | stream with the usage | first line of standard error
cases=(
  "-h|-h|0|stdout|"
  "--help|--help|0|stdout|"
  "--help after options|-s 1 -n 0 --help|0|stdout|"
  "unknown short option|-x|2|stderr|capture: unknown option -x"
  "unknown long option|--frames 3|2|stderr|capture: unknown option --frames"
  "unknown option after good ones|-s 1 -q|2|stderr|capture: unknown option -q"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name arguments want stream first <<<"$row"
  read -ra arguments <<<"$arguments"
  run_headless "$capture" "${arguments[@]}"
  [ "$status" -eq "$want" ] || fail "$name: status $status, expected $want (stderr: $err)"
  if [ "$stream" = stdout ]; then
    usage_shown "$out" || fail "$name: no usage on standard output: $out"
    [ -z "$err" ] || fail "$name: wrote to standard error: $err"
  else
    [ -z "$out" ] || fail "$name: wrote to standard output: $out"
    [ "$(head -n 1 <<<"$err")" = "$first" ] || fail "$name: first line of standard error: $(head -n 1 <<<"$err")"
    usage_shown "$(tail -n +2 <<<"$err")" || fail "$name: no usage after the message: $err"
  fi
  assert_nothing_left "$name"
done
echo "capture help: all cases passed"

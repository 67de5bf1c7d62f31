#!/usr/bin/env bash
# The capture tool given what it cannot work with: each case ends with one clear line
# naming what failed, a non-zero status, no picture written and nothing left running.
source "$(dirname "$0")/lib.sh"
track_processes
capture="$REPO/tools/capture.sh"
shots="$scratch/shots"
mkdir "$shots"

# Expects the last run to have failed with the given status and one line matching the
# pattern, and nothing to be left behind.
expect_failure() { # name status pattern
  [ "$status" -eq "$2" ] || fail "$1: status $status, expected $2 (stderr: $err)"
  [ "$(grep -c . <<<"$err")" -eq 1 ] || fail "$1: expected one line of message, got: $err"
  grep -qE "^capture: $3" <<<"$err" || fail "$1: message does not match '$3': $err"
  [ -z "$(ls -A "$shots")" ] || fail "$1: files written: $(ls -A "$shots")"
  assert_nothing_left "$1"
}

# ---- refused before anything starts, or when the X server cannot be had -----------------

# An X server of the test's own, to make a display number taken.
fifo="$scratch/displayfd"
mkfifo "$fifo"
"$real_xvfb" -displayfd 3 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
taken_pid=$!
# shellcheck disable=SC2016 # run at exit, with the pid then
session_hooks+=('kill "$taken_pid" 2>/dev/null; wait "$taken_pid" 2>/dev/null')
read -r -t 20 taken <"$fifo" || fail "the test's own Xvfb did not start"

readonly_folder="$scratch/readonly"
mkdir "$readonly_folder"
# Root writes into a folder without write bits, so as root the folder is made read-only
# by a bind mount in a mount namespace of the run's own.
if [ "$(id -u)" -eq 0 ]; then
  # shellcheck disable=SC2016 # expanded by the inner shell
  in_readonly=(unshare -m sh -c 'mount --bind -o ro "$0" "$0" && exec "$@"' "$readonly_folder")
else
  chmod a-w "$readonly_folder"
  in_readonly=()
fi

# case name | Xvfb replacement ('' for the real one) | command | status | message
cases=(
  "missing output folder||$capture -o $shots/none/shot|1|output folder '$shots/none' does not exist"
  "read-only output folder||${in_readonly[*]@Q} $capture -o $readonly_folder/shot|1|cannot write in output folder '$readonly_folder'"
  "display number taken||$capture -D $taken -o $shots/shot|1|display :$taken is already in use"
  "Xvfb fails to start|echo 'Fatal server error: no screens found' >&2; exit 1|$capture -o $shots/shot|1|Xvfb did not start \\(Fatal server error: no screens found\\)"
  "Xvfb never gets ready|exec sleep 600|env KELVANE_XVFB_READY_SECONDS=2 $capture -o $shots/shot|1|Xvfb did not become ready within 2 s"
  "seconds not a number||$capture -s soon -o $shots/shot|1|-s wants seconds"
  "frame count not a count||$capture -n -3 -o $shots/shot|1|-n wants a frame count"
  "key that is no program key||$capture -k 'z;' -o $shots/shot|1|-k takes letters, digits and spaces only"
  "no program||env KELVANE_BIN=$scratch/none $capture -o $shots/shot|1|no program at"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name xvfb command want pattern <<<"$row"
  eval "command=($command)"
  if [ -n "$xvfb" ]; then fake_xvfb "$xvfb"; else track_processes; fi
  run_headless "${command[@]}"
  expect_failure "$name" "$want" "$pattern"
done
kill -0 "$taken_pid" 2>/dev/null || fail "the capture tool stopped an X server it had not started"
track_processes

# ---- interrupted or cut short midway through the animation ---------------------------------

# Starts a long capture in a session of its own, as a terminal would run it, and waits
# until it has taken a few frames of the animation. Should the test end first (a failed
# check, a time-out), the capture is stopped with it: terminated, so that it stops its
# own program and X server, and killed if it has not ended within 10 s.
capture_pid=""
stop_long_capture() {
  [ -n "$capture_pid" ] || return 0
  kill -TERM -- "-$capture_pid" 2>/dev/null
  local i
  for ((i = 0; i < 200; i++)); do
    kill -0 "$capture_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -KILL -- "-$capture_pid" 2>/dev/null
  capture_pid=""
}
session_hooks+=(stop_long_capture)
start_long_capture() {
  setsid env -u DISPLAY --default-signal=INT "$capture" -s 0 -n 500 -o "$shots/shot" \
    >"$scratch/stdout" 2>"$scratch/stderr" &
  capture_pid=$!
  local i
  for i in $(seq 1 600); do
    compgen -G "$TMPDIR/*/frame-00003.png" >/dev/null && return 0
    kill -0 "$capture_pid" 2>/dev/null || fail "the capture ended before it got going: $(cat "$scratch/stderr")"
    sleep 0.05
  done
  fail "the capture took no frames within 30 s"
}

wait_capture() {
  local i
  for i in $(seq 1 400); do
    kill -0 "$capture_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$capture_pid" 2>/dev/null && { kill -9 -- "-$capture_pid"; fail "$1: the capture did not end"; }
  wait "$capture_pid"
  status=$?
  capture_pid=""
  err=$(cat "$scratch/stderr")
}

program_pid() { head -n 1 "$scratch/pids/kelvane"; }

# case name | what happens midway | status | message
interruptions=(
  "Ctrl-C|kill -INT -- -\$capture_pid|130|interrupted; nothing was written"
  "terminated|kill -TERM \$capture_pid|143|interrupted; nothing was written"
  "program killed|kill -KILL \$(program_pid)|1|the program ended during the capture"
)
for row in "${interruptions[@]}"; do
  IFS='|' read -r name action want pattern <<<"$row"
  start_long_capture
  eval "$action"
  wait_capture "$name"
  expect_failure "$name" "$want" "$pattern"
done
echo "capture bad input: all cases passed"

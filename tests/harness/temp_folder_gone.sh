#!/usr/bin/env bash
# A session is stopped from what its helper holds in memory, not from files: with the
# helper's temporary folder deleted midway (as a failed test's clean-up deletes the
# folder a tool it started keeps its files in), nothing it started is left running.
# First a script of the session helper's own, whose folder goes while its program runs:
# stopping the program still ends it, at once. Then the capture tool, midway through a
# long animation: it notices, and it, the program and its Xvfb are all gone within 10 s.
set -u
here=$(cd "$(dirname "$0")" && pwd) || exit 1
repo=$(cd "$here/../.." && pwd) || exit 1
source "$repo/tools/lib/session.sh"
: "${KELVANE_BIN:?}"
work=$session_tmp

# Running, not a zombie.
running() { ps -o stat= -p "$1" 2>/dev/null | grep -qv '^ *Z'; }

# ---- the session helper ----------------------------------------------------------------
cat >"$work/inner.sh" <<'INNER'
set -u
source "$1"
proc_start sleeper sleep 600
for ((i = 0; i < 100; i++)); do pgrep -s "${session_pid[sleeper]}" -x sleep >"$2" && break; sleep 0.05; done
rm -rf "$session_tmp"
start=${EPOCHREALTIME/./}
proc_stop sleeper
echo "$(((${EPOCHREALTIME/./} - start) / 1000))" >"$3"
INNER
# A helper that waits on what is no longer there hangs: time-out, then kill.
timeout -k 2 20 bash "$work/inner.sh" "$repo/tools/lib/session.sh" "$work/sleeper" "$work/took" 2>"$work/inner.err"
status=$?
sleeper=$(cat "$work/sleeper" 2>/dev/null)
[[ $sleeper =~ ^[0-9]+$ ]] || fail "the script's program never ran: $(cat "$work/inner.err")"
if running "$sleeper"; then
  kill -KILL "$sleeper"
  fail "the script's program ($sleeper) still runs after proc_stop without its folder (status $status)"
fi
[ "$status" -eq 0 ] || fail "the script whose folder went: status $status (124, 137: it hung): $(cat "$work/inner.err")"
echo "ok: without its folder, proc_stop ended the program in $(cat "$work/took") ms"

# ---- the capture tool ------------------------------------------------------------------
mkdir -p "$work/tmp" "$work/shots"
TMPDIR=$work/tmp setsid env -u DISPLAY "$repo/tools/capture.sh" -s 0 -n 5000 -i 0.02 -o "$work/shots/shot" \
  >"$work/capture.out" 2>"$work/capture.err" &
capture=$!
# shellcheck disable=SC2016 # run at exit, with the pid then
session_hooks+=('kill -KILL -- "-$capture" 2>/dev/null')
for ((i = 0; i < 600; i++)); do
  compgen -G "$work/tmp/*/frame-00003.png" >/dev/null && break
  kill -0 "$capture" 2>/dev/null || fail "the capture ended before it got going: $(cat "$work/capture.err")"
  sleep 0.05
done
compgen -G "$work/tmp/*/frame-00003.png" >/dev/null || fail "the capture took no frames within 30 s"

# Its X server is its child; the program is its child too, or the child of a launcher
# or wrapper in front of it.
children() { ps -o pid= --ppid "$1" 2>/dev/null; }
xvfb="" program=""
for child in $(children "$capture"); do
  [ "$(ps -o comm= -p "$child")" = Xvfb ] && xvfb=$child
  for process in "$child" $(children "$child"); do
    [ "$(readlink -f "/proc/$process/exe")" = "$(readlink -f "$KELVANE_BIN")" ] && program=$process
  done
done
[ -n "$xvfb" ] || fail "no Xvfb of the capture's found"
[ -n "$program" ] || fail "no program of the capture's found"

# The capture may write a frame into the folder while rm empties it, and then the folder
# stays: removed again until it is gone.
for ((i = 0; i < 50; i++)); do
  compgen -G "$work/tmp/kelvane*" >/dev/null || break
  rm -rf "$work"/tmp/kelvane* 2>/dev/null
done
compgen -G "$work/tmp/kelvane*" >/dev/null && fail "the capture's folder could not be removed: $(ls -R "$work/tmp")"
start=${EPOCHREALTIME/./}
for ((i = 0; i < 200; i++)); do
  running "$capture" || running "$program" || running "$xvfb" || break
  sleep 0.05
done
took=$(((${EPOCHREALTIME/./} - start) / 1000))
left=()
for what in "capture tool:$capture" "program:$program" "Xvfb:$xvfb"; do
  running "${what#*:}" && left+=("the ${what%%:*} (${what#*:})")
done
if [ ${#left[@]} -gt 0 ]; then
  kill -KILL "$capture" "$program" "$xvfb" 2>/dev/null
  fail "10 s after its folder went, still running: ${left[*]}"
fi
wait "$capture"
status=$?
[ "$status" -ne 0 ] || fail "the capture without its folder ended with status 0"
[ -z "$(ls -A "$work/shots")" ] || fail "the capture without its folder wrote: $(ls -A "$work/shots")"
echo "ok: without its folder, the capture tool ended (status $status, $(head -n 1 "$work/capture.err")), with its program and Xvfb, in $took ms"
echo "temporary folder gone: all cases passed"

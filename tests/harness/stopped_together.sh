#!/usr/bin/env bash
# A script on tools/lib/session.sh that ends, whichever way, takes its processes and
# files with it (the window-driving tests prove the same of their driver): the program
# started behind a launcher that keeps it as a child (as the sanitizer check does), and
# the test's temporary folder. Each case runs a small test that starts the program that
# way and then fails, is interrupted, is terminated (SIGTERM) or hangs
# up; afterwards neither the launcher nor the program may run, and the temporary folder
# must be gone. The display is this script's, so that it outlives the small test: a
# program left behind would otherwise end anyway, with its display. The last case runs
# the small test through tests/with-xvfb.sh, whose X server must go too.
set -u
here=$(dirname "$0")
source "$here/../../tools/lib/session.sh"
: "${KELVANE_BIN:?}"
work=$session_tmp

# The test run in each case: it notes its temporary folder and the ids of the launcher
# and the program, then ends as told.
cat >"$work/inner.sh" <<'INNER'
set -u
source "$1/../tools/lib/session.sh"
ending=$2 notes=$3
# A launcher that runs the program as its child, not by exec.
proc_start kelvane sh -c '"$@"; exit $?' launcher "$KELVANE_BIN"
for ((i = 0; i < 600; i++)); do proc_find kelvane "$KELVANE_BIN" >/dev/null && break; sleep 0.05; done
program=$(proc_find kelvane "$KELVANE_BIN") || fail "no program behind the launcher"
launcher=$(proc_find kelvane /bin/sh) || fail "no launcher"
echo "$session_tmp $launcher $program" >"$notes"
case $ending in
  failure) fail "a check failed" ;;
  *) session_sleep 60 ;;
esac
INNER

# case | how the test ends (a signal sent to it, or its own failure) | its status
cases=(
  "a failed check|failure|1"
  "Ctrl-C|INT|130"
  "termination|TERM|143"
  "hang-up|HUP|129"
  "termination of the display's launcher|TERM with-xvfb|143"
)
xvfb_start
for row in "${cases[@]}"; do
  IFS='|' read -r name ending want <<<"$row"
  read -r ending display <<<"$ending"
  notes=$work/notes
  rm -f "$notes"
  on_display=()
  [ -n "$display" ] && on_display=("$here/../with-xvfb.sh")
  # A session of its own, so that a signal can go to its whole group, as a terminal's
  # does; and with Ctrl-C heeded, which a background job otherwise ignores.
  setsid env --default-signal=INT "${on_display[@]}" bash "$work/inner.sh" "$here/.." "$ending" "$notes" \
    >"$work/out" 2>"$work/err" &
  runner=$!
  for ((i = 0; i < 600; i++)); do [ -s "$notes" ] && break; sleep 0.05; done
  [ -s "$notes" ] || fail "$name: the test did not get going: $(cat "$work/err")"
  read -r tmp launcher program <"$notes"
  xvfb=""
  if [ -n "$display" ]; then
    xvfb=$(pgrep -P "$runner" -x Xvfb) || fail "$name: no X server of the launcher's"
  fi
  if [ "$ending" != failure ]; then
    # The terminal's Ctrl-C and hang-up go to the whole group, ctest's termination
    # to the test only.
    if [ "$ending" = TERM ]; then kill -TERM "$runner"; else kill -"$ending" -- "-$runner"; fi
  fi
  for ((i = 0; i < 400; i++)); do kill -0 "$runner" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$runner" 2>/dev/null && { kill -KILL -- "-$runner"; fail "$name: the test did not end"; }
  wait "$runner"
  status=$?
  [ "$status" = "$want" ] || fail "$name: status $status, expected $want: $(cat "$work/err")"
  for what in "launcher:$launcher" "program:$program" "X server:$xvfb"; do
    pid=${what#*:}
    [ -n "$pid" ] || continue
    [ -e "/proc/$pid" ] && [ "$(ps -o stat= -p "$pid" | cut -c1)" != Z ] && {
      kill -KILL "$pid"
      fail "$name: the ${what%%:*} ($pid) still runs"
    }
  done
  [ -e "$tmp" ] && fail "$name: the temporary folder $tmp is still there"
  echo "ok: $name: status $status, nothing left running, no files left"
done
echo "stopped together: all cases passed"

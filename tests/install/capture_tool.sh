#!/usr/bin/env bash
# The capture tool on a machine without DISPLAY: its options for seconds, frames, output
# path and keys give pictures of the real window in the view asked for, an animation
# that loops for ever, and it leaves nothing running. The still comes after its seconds of
# animation, and a display chosen with -D is taken although a server that crashed left
# its lock file there.
source "$(dirname "$0")/lib.sh"
track_processes

display=$(free_display) || exit 1
# The lock file a crashed server leaves: the number of a process that has ended.
dead_pid=$(sh -c 'echo $$')
stale_lock=$(printf '%10d' "$dead_pid")
printf '%s\n' "$stale_lock" >"/tmp/.X$display-lock"
remove_stale_lock() {
  [ "$(cat "/tmp/.X$display-lock" 2>/dev/null)" != "$stale_lock" ] || rm -f "/tmp/.X$display-lock"
}
session_hooks+=(remove_stale_lock)
# case name | options | view and zoom | frames in the animation (0: none written) | motion
cases=(
  "default view|-s 1.5 -n 4 -i 0.05|perspective 0.8|4|--moving"
  "from above, zoomed out|-s 0.5 -n 3 -k 2ZZ|ortho 1.25|3|--moving"
  "from above at once: the still only once the keys are taken|-s 0 -n 0 -k 2ZZ|ortho 1.25|0|"
  "paused, then one frame|-s 0.5 -n 3 -k 'a '|perspective 0.8|3|--still"
  "still only, at once, on a chosen display with a stale lock|-s 0 -n 0 -D $display|perspective 0.8|0|"
)
n=0
for row in "${cases[@]}"; do
  IFS='|' read -r name options view frames motion <<<"$row"
  eval "options=($options)"
  n=$((n + 1))
  mkdir "$scratch/shots$n"
  # The prefix is relative to the caller's working folder, and given with the .png suffix.
  run_headless env -C "$scratch" "$REPO/tools/capture.sh" "${options[@]}" -o "shots$n/pic.png"
  [ "$status" -eq 0 ] || fail "$name: capture ended with status $status: $err"
  [ -z "$err" ] || fail "$name: capture printed to stderr: $err"
  grep -qF "shots$n/pic.png" <<<"$out" || fail "$name: the picture's path is not printed: $out"
  # shellcheck disable=SC2086 # the view is two words, the motion none or one
  check_image "$scratch/shots$n/pic.png" $view
  if [ "$frames" -gt 0 ]; then
    grep -qF "shots$n/pic.gif" <<<"$out" || fail "$name: the animation's path is not printed: $out"
    # shellcheck disable=SC2086 # as above
    check_image "$scratch/shots$n/pic.gif" $view --frames "$frames" $motion
    check_loops "$scratch/shots$n/pic.gif"
  else
    [ ! -e "$scratch/shots$n/pic.gif" ] || fail "$name: an animation was written for -n 0"
  fi
  assert_nothing_left "$name"
done
# The default view's still shows the animation 1.5 s on: nearer to the animation taken
# right after it than to the start of a run (the still taken at once).
/usr/bin/python3 -B "$REPO/tests/install/still_taken_after.py" "$scratch/shots1/pic.png" "$scratch/shots1/pic.gif" \
  "$scratch/shots5/pic.png" >"$scratch/still.out" 2>&1 || fail "the still is not taken after its seconds: $(cat "$scratch/still.out")"
echo "ok: the still comes after its seconds ($(cat "$scratch/still.out"))"
# And the check fails where it should: the start itself is no still taken after seconds.
if /usr/bin/python3 -B "$REPO/tests/install/still_taken_after.py" "$scratch/shots5/pic.png" "$scratch/shots1/pic.gif" \
  "$scratch/shots5/pic.png" >/dev/null 2>&1; then
  fail "still_taken_after.py took the start for a still taken after its seconds"
fi
# The animation plays at the speed it was taken: frames asked 0.05 s and 0.3 s apart are
# shown at least that long, and no longer than the capture's whole time allows. (Between
# the two cases no fixed delay fits.)
for interval in 0.05 0.3; do
  mkdir "$scratch/timed-$interval"
  start_us=${EPOCHREALTIME/./}
  run_headless "$REPO/tools/capture.sh" -s 0 -n 5 -i "$interval" -o "$scratch/timed-$interval/pic"
  took_cs=$(((${EPOCHREALTIME/./} - start_us) / 10000))
  [ "$status" -eq 0 ] || fail "frames $interval s apart: capture ended with status $status: $err"
  asked_cs=$(awk -v i="$interval" 'BEGIN { print int(i * 100 + 0.5) }')
  check_timing "$scratch/timed-$interval/pic.gif" "$asked_cs" $((took_cs / 4))
  check_loops "$scratch/timed-$interval/pic.gif"
done
echo "ok: the animation's frames show as long as they were apart"
# The README's animation, taken 0.1 s apart, loops for ever at one speed.
check_timing "$REPO/docs/kelvane.gif" 10 100
check_loops "$REPO/docs/kelvane.gif"

# A user's copy of the tools, without the tests beside them, captures all the same.
mkdir -p "$scratch/bare"
cp -r "$REPO/tools" "$scratch/bare/tools"
mkdir "$scratch/shots-bare"
run_headless "$scratch/bare/tools/capture.sh" -s 0.2 -n 0 -o "$scratch/shots-bare/pic"
[ "$status" -eq 0 ] || fail "without tests/: capture ended with status $status: $err"
check_image "$scratch/shots-bare/pic.png" perspective 0.8
assert_nothing_left "without tests/"
echo "capture tool: all cases passed"

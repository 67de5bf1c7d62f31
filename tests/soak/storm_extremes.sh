#!/usr/bin/env bash
# Extreme but legal input: zoom pressed hundreds of times each way in both projections
# (a field of view far past 180 degrees and one toward 0, frames drawn there running
# and paused), the window shrunk to one pixel and back, the projection switched
# hundreds of times a second, space held down and hammered while paused. Nothing may
# crash or trap (in the sanitized tree every frame is checked), and once the input is
# back to normal the picture is the default one again.
#
# "The default picture" is judged on the box, not on the whole screen: every frame
# drawn on the way (single frames, the redisplay after each resize) moves the bodies on
# by the last step even while paused, so they are elsewhere afterwards. The box edges
# are compared with where the default camera puts them (box_score, with a band of a
# few pixels), which also absorbs the few ulps by which zoom may differ after as many
# presses back as forth ((1/0.8) x 0.8 need not be exactly 1). That the comparison
# sees a single zoom step is checked too.
# Runs under tests/with-xvfb.sh.
set -u
here=$(dirname "$0")
source "$here/../e2e/lib.sh"
source "$here/soak_lib.sh"
: "${KELVANE_BIN:?}"
min_box_score=42   # see box_score: frames of the default view score 48 to 98, a misplaced box 0 to 35

work=$kelvane_scratch

launch program "$KELVANE_BIN"
window=${session_window[program]}
kelvane_window=$window
# The keys typed as a keyboard would (pause_and_capture) go to the focused window.
xdo windowfocus --sync "$window"

keys() { xdo key --window "$window" "$@"; }
# press KEY COUNT: COUNT presses as fast as xdotool sends them.
press() {
  local list=() i
  for ((i = 0; i < $2; i++)); do list+=("$1"); done
  xdo key --window "$window" --delay 1 "${list[@]}"
}
alive() { proc_alive program || { cat "$(proc_err program)" >&2; fail "the program died: $1"; }; }

# Up to five captures 0.4 s apart, until one's box score passes test SCORE OP LIMIT;
# sets score to that one's, or to the last one's. The animation must run: the first
# capture comes after two frames drawn since the last keys (expect_moving), so it shows
# what they did.
score=0
measure_until() { # op limit
  local i
  expect_moving "the program does not animate"
  for ((i = 0; i < 5; i++)); do
    ((i == 0)) || sleep 0.4
    grab "$window" "$work/shot.png"
    box_score "$work/shot.png"
    test "$score" "$1" "$2" && return 0
  done
  return 0
}
expect_default() {
  measure_until -ge "$min_box_score"
  [ "$score" -ge "$min_box_score" ] || fail "not the default picture $1 (box score $score)"
  echo "ok: default picture $1 (box score $score)"
}

expect_default "at start"

for projection in 3 2; do
  keys "$projection"
  press z 400
  # Fixed waits on purpose, here and below: frames are drawn at this zoom (or size) for a
  # moment, and there may be nothing on screen to wait for; the check is that it survives.
  sleep 0.3
  keys a space space space space space a
  press Z 400
  press Z 400
  sleep 0.3
  keys a space space space space space a
  press z 400
  alive "after zooming 400 times each way with '$projection'"
done
keys 3
expect_default "after 400 presses each way, both directions, both projections"

keys z
measure_until -lt 15
[ "$score" -lt 15 ] || fail "one zoom step away still looks like the default picture (box score $score)"
echo "ok: one zoom step away is told apart (box score $score)"
keys Z
expect_default "after one step back"

for size in "1 1" "1 480" "640 1" "1 1"; do
  xdo windowsize "$window" "${size% *}" "${size#* }"
  sleep 0.3
done
keys a space space space a
sleep 0.3
xdo windowsize "$window" 640 480
alive "after the window was shrunk to one pixel"
expect_default "after shrinking to one pixel and back"

switches=()
for ((i = 0; i < 300; i++)); do switches+=(2 3); done
t0=${EPOCHREALTIME/./}
xdo key --window "$window" --delay 1 "${switches[@]}"
t1=${EPOCHREALTIME/./}
alive "after the projection storm"
echo "ok: 600 projection switches in $(((t1 - t0) / 1000)) ms"
expect_default "after the projection storm"

pause_and_capture "$work/before-space.png"
# Held down for 3 s: the server repeats the key to the window under the pointer.
xdo mousemove --window "$window" 320 240 keydown space sleep 3 keyup space
press space 300
grab "$window" "$work/after-space.png"
expect_changed "$work/before-space.png" "$work/after-space.png" "space while paused drew no frame"
keys a
alive "after space held while paused"
expect_default "after space held while paused"

# Not judged by xdotool's status: the release can meet a window already gone. The
# program's status shows that 'q' arrived.
xdotool key --window "$window" q 2>/dev/null
exit_status=$(proc_wait program 30)
[ "$exit_status" = 255 ] || { cat "$(proc_err program)" >&2; fail "'q' ended the program with status $exit_status, not 255"; }
echo "storm extremes: passed"

#!/usr/bin/env bash
# Every character the keyboard callback can receive, 0 to 255 in order ('q' aside,
# which would end the run), while the animation runs, and a storm of mouse clicks and
# drags. Nothing crashes, and afterwards the state is what the command keys among them
# made it: space drew a frame, '2' then '3' left the perspective view, 'Z' then 'z'
# left the zoom at 0.8, and 'a' paused.
set -u
source "$(dirname "$0")/lib.sh"
cd "$kelvane_scratch" || exit 1

# The characters as X keys: control characters through the control key (0x00 is
# ctrl+@), the rest as their Latin-1 keysyms, each on a key of its own (latin1_keys.cpp
# says why). The program does not set a locale, so X hands each over as the one byte.
[ -n "${KELVANE_LATIN1_KEYS:-}" ] || fail "KELVANE_LATIN1_KEYS names no program"
"$KELVANE_LATIN1_KEYS" || fail "could not give every Latin-1 character a key"
keys=(ctrl+at)
for letter in {a..z}; do keys+=("ctrl+$letter"); done
keys+=(ctrl+bracketleft ctrl+backslash ctrl+bracketright ctrl+asciicircum ctrl+underscore)
for code in $(seq 32 126) $(seq 128 255); do
  [ "$code" -eq 113 ] && continue
  keys+=("$(printf '0x%02x' "$code")")
done
keys+=(Delete)

start_kelvane
send_key_delivered "${keys[@]}"
kelvane_alive || fail "the program ended during the key codes: $(kelvane_stderr)"

for round in $(seq 1 20); do
  xdo mousemove $((100 + round * 30)) $((150 + round * 20)) \
    click --delay 1 1 click --delay 1 2 click --delay 1 3 click --delay 1 4 click --delay 1 5 \
    mousedown 1 mousemove $((700 - round * 25)) $((600 - round * 15)) mouseup 1 \
    mousedown 3 mousemove 300 300 mouseup 3
done
kelvane_alive || fail "the program ended during the mouse events: $(kelvane_stderr)"

capture_settled paused.png
# A fixed wait on purpose: nothing may change during it.
sleep 0.5
capture_window still.png
expect_same paused.png still.png "the key codes did not leave the animation paused"
send_key_delivered a
expect_moving "'a' did not resume the animation"
expect_outline_in_motion perspective 0.8 "perspective at zoom 0.8 after the key codes"
quit_with_255
expect_silence
echo "key_codes: ok"

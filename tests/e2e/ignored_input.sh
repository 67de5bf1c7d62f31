#!/usr/bin/env bash
# Keys outside the command table and the mouse change nothing. The picture is paused
# first, so any frame drawn, any projection reloaded and shown, would show as a change.
set -u
source "$(dirname "$0")/lib.sh"
cd "$kelvane_scratch"

[ -n "${KELVANE_LATIN1_KEYS:-}" ] || fail "KELVANE_LATIN1_KEYS names no program"
"$KELVANE_LATIN1_KEYS" || fail "could not give every Latin-1 character a key"
start_kelvane
pause_and_capture before.png

# Case matters ('A', 'Q'); digits other than 2 and 3; letters near the commands;
# special keys, for which no handler is registered; control characters ('ctrl+q' is
# 0x11, not 'q'); Latin-1 characters.
send_key A Q x X 1 0 4 9 w s Escape Return Tab BackSpace Delete \
  Left Right Up Down Home End Prior Next Insert F1 F2 F5 F10 F12 \
  ctrl+a ctrl+q ctrl+z 0xe9 0xff

# Mouse: every button clicked inside the window (4 and 5 are the wheel), drags with
# the left and right buttons, and plain motion.
xdotool mousemove 420 390
for button in 1 2 3 4 5; do xdotool click --delay 1 "$button"; done
xdotool mousedown 1 mousemove 500 450 mousemove 300 300 mouseup 1
xdotool mousedown 3 mousemove 600 500 mouseup 3
xdotool mousemove 150 200 mousemove 700 600 mousemove 420 390

capture_settled after.png
changed=$(pixels_differing before.png after.png)
[ "$changed" = 0 ] || fail "ignored input changed $changed pixels"
kelvane_alive || fail "the program ended"

# The keys that do count still work afterwards.
send_key space
capture_settled stepped.png
[ "$(pixels_differing after.png stepped.png)" -gt 0 ] || fail "space no longer draws a frame"
quit_with_255
echo "ignored_input: ok"

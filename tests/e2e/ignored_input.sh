#!/usr/bin/env bash
# Keys outside the command table and the mouse change nothing. The picture is paused
# first, so any frame drawn, any projection reloaded and shown, would show as a change.
set -u
source "$(dirname "$0")/lib.sh"
cd "$kelvane_scratch" || exit 1

[ -n "${KELVANE_LATIN1_KEYS:-}" ] || fail "KELVANE_LATIN1_KEYS names no program"
"$KELVANE_LATIN1_KEYS" || fail "could not give every Latin-1 character a key"
start_kelvane
pause_and_capture before.png

# Case matters ('A', 'Q'); digits other than 2 and 3; letters near the commands;
# special keys, for which no handler is registered; control characters ('ctrl+q' is
# 0x11, not 'q'); Latin-1 characters.
send_key_delivered A Q x X 1 0 4 9 w s Escape Return Tab BackSpace Delete \
  Left Right Up Down Home End Prior Next Insert F1 F2 F5 F10 F12 \
  ctrl+a ctrl+q ctrl+z 0xe9 0xff

# Mouse: every button clicked inside the window (4 and 5 are the wheel), drags with
# the left and right buttons, and plain motion.
# The pointer's place afterwards shows that the moves arrived.
xdo mousemove 420 390
for button in 1 2 3 4 5; do xdo click --delay 1 "$button"; done
xdo mousedown 1 mousemove 500 450 mousemove 300 300 mouseup 1
xdo mousedown 3 mousemove 600 500 mouseup 3
xdo mousemove 150 200 mousemove 700 600 mousemove 421 391
pointer=$(xdo getmouselocation) || exit 1
[[ $pointer == "x:421 y:391 "* ]] || fail "the pointer is not where the last move put it: $pointer"

capture_settled after.png
expect_same before.png after.png "ignored input changed the picture"
kelvane_alive || fail "the program ended"

# The keys that do count still work afterwards.
send_key_delivered space
capture_changed after.png stepped.png "space no longer draws a frame"
quit_with_255
echo "ignored_input: ok"

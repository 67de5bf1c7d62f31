#!/usr/bin/env bash
# The zoom has no bound: hundreds of presses either way drive the field of view to
# nothing or to an enormous angle (the projection matrix then holds infinities or
# not-a-number), in both views and while frames are being drawn. The program keeps
# running without a word, and as many presses back restore the picture: 400 steps of
# 0.8 and 400 of 1.25 bring the zoom back to 0.8 within rounding, far below a pixel.
set -u
source "$(dirname "$0")/lib.sh"
cd "$kelvane_scratch" || exit 1

presses=400

press_many() { # key
  xdo key --clearmodifiers --repeat "$presses" --delay 2 "$1"
  kelvane_alive || fail "the program ended during $presses presses of '$1': $(kelvane_stderr)"
}

start_kelvane
press_many z
press_many Z
press_many Z
press_many z
expect_outline_in_motion perspective 0.8 "perspective after the zoom storms"

send_key_delivered 2
press_many z
press_many Z
press_many Z
press_many z
pause_and_capture paused.png
send_key_delivered Z Z space
capture_changed paused.png ortho.png "space drew no frame after the zoom storms"
expect_outline ortho.png ortho 1.25 "orthographic after the zoom storms"

quit_with_255
expect_silence
echo "zoom_storm: ok"

#!/usr/bin/env bash
# The projection keys, judged by where the box's outline lands on screen. The outline is
# found as the thin axis-parallel lines of the picture, so the bodies hardly matter; the
# places it should have are projected from the camera by picture.py (its own test checks
# the projection against places worked out by hand).
set -u
source "$(dirname "$0")/lib.sh"
cd "$kelvane_scratch" || exit 1

start_kelvane
expect_outline_in_motion perspective 0.8 "perspective at zoom 0.8"

# A projection key reloads the projection but draws nothing: while paused the change
# shows only when space draws a frame.
pause_and_capture start.png
send_key_delivered 2
capture_settled ortho-undrawn.png
expect_same start.png ortho-undrawn.png "'2' drew a frame by itself"

# '2' at zoom 1.25 ('Z' twice): the outline becomes the centred 4:3 rectangle, and
# nothing is drawn outside the box. Seen from above, the box's top edges lie in front
# of every body, so the outline is whole.
send_key_delivered Z Z space
capture_changed ortho-undrawn.png ortho-125.png "space drew no frame from above"
expect_outline ortho-125.png ortho 1.25 "orthographic at zoom 1.25" --nothing-outside
expect_changed start.png ortho-125.png "'2' changed too little" 15000

# 'Z' shrinks and 'z' enlarges the picture by 1.25.
send_key_delivered Z space
capture_changed ortho-125.png ortho-15625.png "'Z' and space drew no frame"
expect_outline ortho-15625.png ortho 1.5625 "orthographic at zoom 1.5625"
send_key_delivered z space
capture_changed ortho-15625.png ortho-back.png "'z' and space drew no frame"
expect_outline ortho-back.png ortho 1.25 "orthographic after 'z'"

# '3' brings the perspective view back; with 'z' twice the zoom is 0.8 again. Running.
send_key_delivered 3 z z a
expect_outline_in_motion perspective 0.8 "perspective again at zoom 0.8"
send_key_delivered z
expect_outline_in_motion perspective 0.64 "perspective at zoom 0.64"
# '3' in the perspective view only reloads the same projection.
send_key_delivered 3
expect_outline_in_motion perspective 0.64 "'3' pressed in the perspective view"
send_key_delivered Z
expect_outline_in_motion perspective 0.8 "perspective after 'Z'"

quit_with_255
echo "projection: ok"

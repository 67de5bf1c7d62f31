#!/usr/bin/env bash
# The projection keys, judged by where the box's outline lands on screen. The outline is
# found as the thin axis-parallel lines of the picture, so the bodies hardly matter.
# Expected places, worked out by hand from the camera (eye (0, -0.75, -55) looking at
# the origin, 45 degrees of vertical field of view per unit of zoom, 640 x 480):
#   perspective, zoom 0.8:  far rectangle x 179.0..461.0, rows 129.5..340.5
#   perspective, zoom 0.64: x 141.6..498.4, rows 100.1..367.2 (1.266 times larger)
#   orthographic, zoom 1.25: 12.8 pixels per unit, box x +-20 -> columns 64..576,
#     y +-15 -> rows 48..432: a 512 x 384 rectangle, 4:3, centred
#   orthographic, zoom 1.5625: 10.24 pixels per unit -> columns 115.2..524.8,
#     rows 86.4..393.6
# Lines are 2 pixels wide, so the outermost lit pixel of an edge at 64 is pixel 63.
set -u
source "$(dirname "$0")/lib.sh"
cd "$kelvane_scratch"

start_kelvane
expect_outline_in_motion "179 129 461 341" "perspective at zoom 0.8"

# A projection key reloads the projection but draws nothing: while paused the change
# shows only when space draws a frame.
pause_and_capture start.png
send_key 2
capture_settled ortho-undrawn.png
[ "$(pixels_differing start.png ortho-undrawn.png)" = 0 ] || fail "'2' drew a frame by itself"

# '2' at zoom 1.25 ('Z' twice): the outline becomes the centred 4:3 rectangle, and
# nothing is drawn outside the box. Seen from above, the box's top edges lie in front
# of every body, so the outline is whole.
send_key Z Z space
capture_settled ortho-125.png
expect_outline ortho-125.png "63 47 576 432" 1 "orthographic at zoom 1.25"
outside=$(lit_outside ortho-125.png 62 46 577 433)
[ "$outside" = 0 ] || fail "orthographic view: $outside lit pixels outside the box"
changed=$(pixels_differing start.png ortho-125.png)
[ "$changed" -gt 15000 ] || fail "'2' changed only $changed pixels"

# 'Z' shrinks and 'z' enlarges the picture by 1.25.
send_key Z space
capture_settled ortho-15625.png
expect_outline ortho-15625.png "114 85 525 394" 1 "orthographic at zoom 1.5625"
send_key z space
capture_settled ortho-back.png
expect_outline ortho-back.png "63 47 576 432" 1 "orthographic after 'z'"

# '3' brings the perspective view back; with 'z' twice the zoom is 0.8 again. Running.
send_key 3 z z a
expect_outline_in_motion "179 129 461 341" "perspective again at zoom 0.8"
send_key z
expect_outline_in_motion "141 100 498 367" "perspective at zoom 0.64"
# '3' in the perspective view only reloads the same projection.
send_key 3
expect_outline_in_motion "141 100 498 367" "'3' pressed in the perspective view"
send_key Z
expect_outline_in_motion "179 129 461 341" "perspective after 'Z'"

quit_with_255
echo "projection: ok"

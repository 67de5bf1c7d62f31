#!/usr/bin/env bash
# After a few seconds of animation the box holds bodies of several colours, and only
# the box: seen from above (orthographic, zoom 1.25, the box as the centred 512 x 384
# rectangle) nothing lies outside it.
set -u
source "$(dirname "$0")/lib.sh"
cd "$kelvane_scratch" || exit 1

start_kelvane
# Lets the field fill and move for a while: no key's effect is judged here.
sleep 3
pause_and_capture paused.png
send_key_delivered 2 Z Z space
capture_changed paused.png field.png "space drew no frame from above"

expect_outline field.png ortho 1.25 "the box from above" --nothing-outside

# The separate shapes inside the outline (the outline itself is one shape that spans
# the whole rectangle), with their mean colours: at least 10 bodies, and colours that
# differ by more than 40 (of 255) in some component count as different. A field of 35
# bodies with random colours shows many; one colour for all would not.
picture bodies --view ortho --zoom 1.25 --shapes 10 --colours 4 --apart 40 field.png
found=$picture_said

quit_with_255
echo "bodies: ok ($found)"

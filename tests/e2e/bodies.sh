#!/usr/bin/env bash
# After a few seconds of animation the box holds bodies of several colours, and only
# the box: seen from above (orthographic, zoom 1.25, the box as the centred 512 x 384
# rectangle) nothing lies outside it.
set -u
source "$(dirname "$0")/lib.sh"
cd "$kelvane_scratch" || exit 1

start_kelvane
sleep 3
send_key a 2 Z Z
send_key space
capture_settled field.png

expect_outline field.png ortho 1.25 "the box from above" --nothing-outside

# The separate shapes inside the outline (the outline itself is one shape that spans
# the whole rectangle), with their mean colours: at least 10 bodies, and colours that
# differ by more than 40 (of 255) in some component count as different. A field of 35
# bodies with random colours shows many; one colour for all would not.
found=$(picture bodies --view ortho --zoom 1.25 --shapes 10 --colours 4 --apart 40 field.png)

quit_with_255
echo "bodies: ok ($found)"

#!/usr/bin/env bash
# After a few seconds of animation the box holds bodies of several colours, and only
# the box: seen from above (orthographic, zoom 1.25, the box as the centred 512 x 384
# rectangle) nothing lies outside it.
set -u
source "$(dirname "$0")/lib.sh"
cd "$kelvane_scratch"

start_kelvane
sleep 3
send_key a 2 Z Z
send_key space
capture_settled field.png

outline=$(outline_bounds field.png)
bounds_near "$outline" "63 47 576 432" 1 || fail "the box outline is at $outline"
outside=$(lit_outside field.png 62 46 577 433)
[ "$outside" = 0 ] || fail "$outside lit pixels outside the box"

# The separate shapes inside the outline (the outline itself is one shape that spans
# the whole rectangle), with their mean colours.
lit_shapes field.png 40 | awk '$5 > 70 && $6 > 52 && $7 < 570 && $8 < 428' >shapes.txt
count=$(wc -l <shapes.txt)
[ "$count" -ge 10 ] || fail "only $count bodies inside the box: $(cat shapes.txt)"
# Colours that differ by more than 40 (of 255) in some component count as different:
# a field of 35 bodies with random colours shows many; one colour for all would not.
colours=$(awk '{
    for (i = 0; i < n; i++) {
      d = 0
      for (c = 2; c <= 4; c++) { e = $c - seen[i, c]; if (e < 0) e = -e; if (e > d) d = e }
      if (d <= 40) next
    }
    for (c = 2; c <= 4; c++) seen[n, c] = $c
    n++
  } END { print n }' shapes.txt)
[ "$colours" -ge 4 ] || fail "only $colours distinct body colours: $(cat shapes.txt)"

quit_with_255
echo "bodies: ok ($count shapes, $colours colours)"

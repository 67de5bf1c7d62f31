#!/usr/bin/env bash
# Resizing: down to a single row, a single pixel and a single column (the window system
# allows no zero size, so a one-pixel side is as small as a user can make it), then
# 800 x 400, then back. The program keeps running, and each size gets a correctly
# proportioned picture: the outline where the camera puts it for the window's size (the
# field of view is vertical, so in perspective the box keeps its 4:3 shape; from above
# the view is stretched to the window).
set -u
source "$(dirname "$0")/lib.sh"
cd "$kelvane_scratch" || exit 1

resize_to() {
  xdo windowsize --sync "$kelvane_window" "$1" "$2"
  local info size
  info=$(checked xwininfo -id "$kelvane_window") || exit 1
  size=$(awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print w "x" h }' <<<"$info")
  [ "$size" = "$1x$2" ] || fail "the window is $size after resizing to $1 x $2"
  # A fixed wait on purpose: it draws at this size for a moment and must still run after.
  sleep 0.3
  kelvane_alive || fail "the program ended at $1 x $2: $(kelvane_stderr)"
}

start_kelvane
for size in "640 1" "1 1" "1 480" "640 1"; do
  resize_to "${size% *}" "${size#* }"
done

resize_to 800 400
expect_outline_in_motion perspective 0.8 "perspective at 800 x 400"
pause_and_capture wide-paused.png
send_key_delivered 2 Z Z space
capture_changed wide-paused.png wide-ortho.png "space drew no frame at 800 x 400"
expect_outline wide-ortho.png ortho 1.25 "orthographic at 800 x 400"

# Tiny sizes while paused (each one is redrawn by the window system's request), in
# the perspective view again, then back to the start.
send_key_delivered 3 z z
for size in "640 1" "1 1" "1 480"; do
  resize_to "${size% *}" "${size#* }"
done
resize_to 640 480
send_key_delivered a
expect_outline_in_motion perspective 0.8 "perspective back at 640 x 480"
pause_and_capture back-paused.png
send_key_delivered 2 Z Z space
capture_changed back-paused.png back-ortho.png "space drew no frame back at 640 x 480"
expect_outline back-ortho.png ortho 1.25 "orthographic back at 640 x 480"

quit_with_255
expect_silence
echo "resize: ok"

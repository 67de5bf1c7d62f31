#!/usr/bin/env bash
# The window as the window system sees it: size, place and exact title. There is no
# window manager under Xvfb, so the place asked for is the place given. Arguments the
# program does not know are ignored without a word, and the program prints nothing.
set -u
source "$(dirname "$0")/lib.sh"

start_kelvane --no-such-option stray-argument -x 42

info=$(checked xwininfo -id "$kelvane_window") || exit 1
field() { awk -F': *' -v key="$1" '$1 ~ key { print $2; exit }' <<<"$info"; }
[ "$(field 'Absolute upper-left X')" = 100 ] || fail "window x: $(field 'Absolute upper-left X'), want 100"
[ "$(field 'Absolute upper-left Y')" = 150 ] || fail "window y: $(field 'Absolute upper-left Y'), want 150"
[ "$(field 'Width')" = 640 ] || fail "window width: $(field 'Width'), want 640"
[ "$(field 'Height')" = 480 ] || fail "window height: $(field 'Height'), want 480"

name=$(checked xprop -id "$kelvane_window" -notype WM_NAME) || exit 1
[ "$name" = "WM_NAME = \"$kelvane_title\"" ] || fail "title: $name"
# What a window manager would be told: the place and size come from the program, not
# from the user or a default.
hints=$(checked xprop -id "$kelvane_window" WM_NORMAL_HINTS) || exit 1
grep -q 'location: 100, 150' <<<"$hints" || fail "size hints lack the place: $hints"
grep -q 'size: 640 by 480' <<<"$hints" || fail "size hints lack the size: $hints"

# The window shows a picture, so it is the program's drawing and not an empty window.
cd "$kelvane_scratch" || exit 1
shows_something() {
  capture_window shown.png
  picture_run lit shown.png
}
poll_until 10 shows_something || fail "the window stays black"

quit_with_255
expect_silence
echo "window: ok"

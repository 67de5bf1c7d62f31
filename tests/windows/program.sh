#!/usr/bin/env bash
# kelvane.exe under Wine: its window, what it prints, the keys, pause and quit.
set -u
source "$(dirname "$0")/lib.sh"
cd "$kelvane_scratch" || exit 1

win_start

# The title exactly, and a 640 x 480 client area. freeglut on Windows puts the outer
# corner of the frame at the requested (100, 150); with Wine's default metrics (a 4 px
# border and a 19 px caption) the client area starts at (104, 173). No window manager
# runs here, so the X window is the client area itself.
title=$(xdo getwindowname "$kelvane_window") || exit 1
[ "$title" = "$kelvane_title" ] || fail "title is '$title'"
geometry=$(checked xwininfo -id "$kelvane_window") || exit 1
# Whole lines: "Width: 640" must not pass for "Width: 6400".
for want in "Absolute upper-left X:  104" "Absolute upper-left Y:  173" "Width: 640" "Height: 480"; do
  grep -qxE "[[:space:]]*$want" <<<"$geometry" || fail "window geometry lacks '$want': $geometry"
done

# Running: once the first frame is drawn, the picture moves. Then 'a' freezes it: the
# picture comes to stand, and then stays the same for a second (a wait that is the check).
win_wait_drawn running1.png
win_wait_moved running1.png running2.png "the animation did not move"
win_keys a
win_settled paused1.png
session_sleep 1
win_capture paused2.png
expect_same paused1.png paused2.png "'a' did not freeze the picture"

# Other keys and moving the mouse do nothing: still paused, still the same picture half
# a second later (a wait that is the check).
win_keys x shift+a shift+q Return Escape F1 Left 1 4
xdo mousemove --window "$kelvane_window" 320 240 mousemove --window "$kelvane_window" 10 470
session_sleep 0.5
win_capture ignored.png
expect_same paused1.png ignored.png "a key outside the seven or the mouse changed the picture"

# A click does nothing of ours either, but freeglut on Windows repaints the window when
# it releases the mouse capture at the button's release, and a repaint draws a frame.
# After that the picture stands again, for a second (a wait that is the check): the
# click neither resumed the animation nor changed the view.
xdo click --window "$kelvane_window" 1 mousedown --window "$kelvane_window" 3 \
  mousemove --window "$kelvane_window" 100 100 mouseup --window "$kelvane_window" 3
wait_for_change ignored.png clicked1.png "the click's release drew no frame"
win_settled clicked1.png
session_sleep 1
win_capture clicked2.png
expect_same clicked1.png clicked2.png "a click resumed the animation"

# In the perspective view the box's edges run out to the window's corners. '2' at zoom
# 1.25 ('Z' twice) shows the box straight from below as a centred 512 x 384 rectangle,
# columns 64..576 and rows 48..432 (lines 2 px wide), with nothing outside it; the
# picture changes only when space draws a frame. "Outside" is outside that rectangle
# throughout.
rectangle=(--view ortho --zoom 1.25)
expect_picture "perspective view: too few lit pixels outside the box's rectangle" \
  lit-pixels "${rectangle[@]}" --outside-box --more-than 500 clicked2.png
win_keys 2 shift+z shift+z
# Half a second for a frame that should not come (a wait that is the check).
session_sleep 0.5
win_capture undrawn.png
expect_same clicked2.png undrawn.png "'2' drew a frame by itself"
win_keys space
win_capture_changed undrawn.png ortho.png "space drew no frame in the orthographic view"
expect_outline ortho.png ortho 1.25 "orthographic view at zoom 1.25" --nothing-outside
expect_picture "orthographic view: too few lit pixels in all" lit-pixels --more-than 1500 ortho.png

# 'z' zooms in to 1: the box's edges now lie on the window's border, outside the
# rectangle. '3' brings the perspective view back, edges out to the corners again.
win_keys z space
win_capture_changed ortho.png ortho-1.png "'z' and space drew no frame"
expect_picture "orthographic view at zoom 1: too few lit pixels outside the rectangle" \
  lit-pixels "${rectangle[@]}" --outside-box --more-than 1000 ortho-1.png
win_keys 3 z space
win_capture_changed ortho-1.png perspective.png "'3', 'z' and space drew no frame"
expect_picture "'3': too few lit pixels outside the box's rectangle" \
  lit-pixels "${rectangle[@]}" --outside-box --more-than 500 perspective.png

# 'a' again resumes: the picture moves on, and goes on moving.
win_keys a
win_wait_moved perspective.png resumed1.png "'a' did not resume the animation"
win_wait_moved resumed1.png resumed2.png "the resumed animation stopped"

win_end_with q
status=$(wait_kelvane 20)
[ "$status" = 255 ] || fail "'q' should end the program with status 255, got: $status$(last_words kelvane)"

# Our code prints nothing. freeglut takes the X display's name from DISPLAY for a
# Windows display device, fails to open it and says so; Wine itself is silenced.
[ -z "$(kelvane_stdout)" ] || fail "the program wrote to standard output: $(kelvane_stdout)"
# Wine shows the Unix root as drive Z:; the C runtime's text mode ends lines with CR LF.
expected_stderr="freeglut (Z:${KELVANE_EXE//\//\\}): fgPlatformInitialize: CreateDC failed, Screen size info may be incorrect"$'\r\n'"This is quite likely caused by a bad '-display' parameter"$'\r'
[ "$(kelvane_stderr)" = "$expected_stderr" ] || fail "unexpected standard error: $(kelvane_stderr)"
echo "program: ok"

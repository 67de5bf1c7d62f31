#!/usr/bin/env bash
# kelvane.exe under Wine: its window, what it prints, the keys, pause and quit.
set -u
# shellcheck source=tests/windows/lib.sh source-path=SCRIPTDIR
source "$(dirname "$0")/lib.sh"
cd "$win_dir" || exit 1

win_start

# The title exactly, and a 640 x 480 client area. freeglut on Windows puts the outer
# corner of the frame at the requested (100, 150); with Wine's default metrics (a 4 px
# border and a 19 px caption) the client area starts at (104, 173). No window manager
# runs here, so the X window is the client area itself.
title=$(run_tool xdotool getwindowname "$win_window")
[ "$title" = "$WIN_TITLE" ] || fail "title is '$title'"
geometry=$(run_tool xwininfo -id "$win_window")
for want in "Absolute upper-left X:  104" "Absolute upper-left Y:  173" "Width: 640" "Height: 480"; do
  grep -qF "$want" <<<"$geometry" || fail "window geometry lacks '$want': $geometry"
done

# Running: the picture moves. Then 'a' freezes it.
sleep 1
win_capture running1.png
sleep 0.5
win_capture running2.png
moved=$(pixels_differing running1.png running2.png)
[ "$moved" -gt 100 ] || fail "the animation did not move ($moved pixels changed)"
win_keys a
sleep 0.5
win_capture paused1.png
sleep 1
win_capture paused2.png
[ "$(pixels_differing paused1.png paused2.png)" = 0 ] || fail "'a' did not freeze the picture"

# Other keys and moving the mouse do nothing: still paused, still the same picture.
win_keys x shift+a shift+q Return Escape F1 Left 1 4
run_tool xdotool mousemove --window "$win_window" 320 240 mousemove --window "$win_window" 10 470 >/dev/null
sleep 0.5
win_capture ignored.png
[ "$(pixels_differing paused1.png ignored.png)" = 0 ] || fail "a key outside the seven or the mouse changed the picture"

# A click does nothing of ours either, but freeglut on Windows repaints the window when
# it releases the mouse capture at the button's release, and a repaint draws a frame.
# After that the picture stands again: the click neither resumed the animation nor
# changed the view.
run_tool xdotool click --window "$win_window" 1 mousedown --window "$win_window" 3 \
  mousemove --window "$win_window" 100 100 mouseup --window "$win_window" 3 >/dev/null
sleep 0.5
win_capture clicked1.png
sleep 1
win_capture clicked2.png
[ "$(pixels_differing clicked1.png clicked2.png)" = 0 ] || fail "a click resumed the animation"

# In the perspective view the box's edges run out to the window's corners. '2' at zoom
# 1.25 ('Z' twice) shows the box straight from below as a centred 512 x 384 rectangle,
# columns 64..576 and rows 48..432 (lines 2 px wide), with nothing outside it; the
# picture changes only when space draws a frame.
box="62 46 577 433"
# shellcheck disable=SC2086
outside=$(lit_outside clicked2.png $box)
[ "$outside" -gt 500 ] || fail "perspective view: only $outside lit pixels outside the box's rectangle"
win_keys 2 shift+z shift+z
win_capture undrawn.png
[ "$(pixels_differing clicked2.png undrawn.png)" = 0 ] || fail "'2' drew a frame by itself"
win_keys space
sleep 0.3
win_capture ortho.png
# shellcheck disable=SC2086
outside=$(lit_outside ortho.png $box)
[ "$outside" = 0 ] || fail "orthographic view at zoom 1.25: $outside lit pixels outside the box"
inside=$(lit_outside ortho.png)
[ "$inside" -gt 1500 ] || fail "orthographic view: only $inside lit pixels in all"

# 'z' zooms in to 1: the box's edges now lie on the window's border, outside the
# rectangle. '3' brings the perspective view back, edges out to the corners again.
win_keys z space
sleep 0.3
win_capture ortho-1.png
# shellcheck disable=SC2086
outside=$(lit_outside ortho-1.png $box)
[ "$outside" -gt 1000 ] || fail "orthographic view at zoom 1: only $outside lit pixels outside the rectangle"
win_keys 3 z space
sleep 0.3
win_capture perspective.png
# shellcheck disable=SC2086
outside=$(lit_outside perspective.png $box)
[ "$outside" -gt 500 ] || fail "'3': only $outside lit pixels outside the box's rectangle"

# 'a' again resumes.
win_keys a
sleep 0.5
win_capture resumed1.png
sleep 0.5
win_capture resumed2.png
[ "$(pixels_differing resumed1.png resumed2.png)" -gt 100 ] || fail "'a' did not resume the animation"

win_keys q
win_wait_exit 20
[ "$win_status" = 255 ] || fail "'q' ended the program with status $win_status, not 255"

# Our code prints nothing. freeglut takes the X display's name from DISPLAY for a
# Windows display device, fails to open it and says so; Wine itself is silenced.
[ -z "$(win_stdout)" ] || fail "the program wrote to standard output: $(win_stdout)"
# Wine shows the Unix root as drive Z:; the C runtime's text mode ends lines with CR LF.
expected_stderr="freeglut (Z:${KELVANE_EXE//\//\\}): fgPlatformInitialize: CreateDC failed, Screen size info may be incorrect"$'\r\n'"This is quite likely caused by a bad '-display' parameter"$'\r'
[ "$(win_stderr)" = "$expected_stderr" ] || fail "unexpected standard error: $(win_stderr)"
echo "program: ok"

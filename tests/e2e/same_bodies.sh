#!/usr/bin/env bash
# Every run shows the same bodies: two runs give the same first frame, pixel for pixel.
#
# Which frame to compare needs care. Each timed step lasts as long as it really took,
# so a frame captured at "the same moment" in two runs shows bodies moved by different
# amounts, and even the set of bodies differs once one of them has fallen out in one
# run but not yet in the other: pausing both runs at once and comparing pixels, or
# even colour histograms, is a matter of luck. The one frame that does not depend on
# timing is the first, which GLUT draws before the first idle step, with a step of 0:
# all bodies at the places where they were created, unturned. The program is run with
# a preloaded clock (frozen_clock.cpp) that stands still from its first reading, so the
# frame timer never lets the first idle step end and that frame stays on screen to be
# captured. SIGUSR1 lets the clock run again; the animation then goes on as usual and
# 'q' ends it, so the rest of the run is the real program.
set -u
source "$(dirname "$0")/lib.sh"
cd "$kelvane_scratch" || exit 1
[ -n "${KELVANE_FROZEN_CLOCK:-}" ] || fail "KELVANE_FROZEN_CLOCK names no library"

# A preloaded library that is not instrumented must not stop a sanitized program.
kelvane_env=(LD_PRELOAD="$KELVANE_FROZEN_CLOCK" ASAN_OPTIONS=verify_asan_link_order=0)

not_black() {
  capture_window "$1"
  picture_run lit "$1"
}

first_frame_of_a_run() { # output picture
  start_kelvane
  poll_until 20 not_black "$1" || fail "the first frame never appeared"
  capture_settled "$1"
  picture shapes --min-area 40 --at-least 10 "$1"

  kill -USR1 "$(kelvane_program_pid)" || fail "could not release the clock"
  wait_for_change "$1" running.png "the animation did not start once the clock ran"
  quit_with_255
}

first_frame_of_a_run first-1.png
first_frame_of_a_run first-2.png
expect_same first-1.png first-2.png "two runs drew different first frames"
echo "same_bodies: ok"

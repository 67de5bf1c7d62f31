#!/usr/bin/env bash
# 'a' freezes the picture and resumes it; space while paused draws exactly one frame,
# which moves the bodies by the last step; 'a' twice in a row leaves it running.
set -u
source "$(dirname "$0")/lib.sh"
cd "$kelvane_scratch" || exit 1

start_kelvane
expect_moving "the animation does not run at start"

pause_and_capture paused.png
# A fixed wait on purpose: nothing may change during it.
sleep 1
capture_window paused-later.png
expect_same paused.png paused-later.png "'a' did not freeze the picture"

for step in 1 2 3; do
  previous=paused.png
  [ "$step" -gt 1 ] && previous="step-$((step - 1)).png"
  send_key_delivered space
  capture_changed "$previous" "step-$step.png" "space $step changed nothing"
done
# One frame per space, and then still: the step did not restart the animation (a fixed
# wait on purpose: nothing may change during it).
sleep 0.5
capture_window after-steps.png
expect_same step-3.png after-steps.png "the picture moved after the space key"

send_key_delivered a
expect_moving "'a' did not resume the animation"
send_key_delivered a a
expect_moving "'a' twice stopped the animation"

quit_with_255
echo "pause_step: ok"

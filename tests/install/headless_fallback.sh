#!/usr/bin/env bash
# The run command on a machine where no X display can be opened: it says so in one line,
# shows the real program on a virtual display, saves a still picture and an animation of
# its window into the output folder (an animation that plays at the speed it was taken
# and loops for ever), prints their paths, exits 0 and leaves nothing running.
source "$(dirname "$0")/lib.sh"
track_processes

# From a range of its own: install.capture_tool starts a server on the first free
# number of the default range.
unused_display=$(free_display 200) || exit 1
# case name | how DISPLAY is set
cases=(
  "unset|"
  "unusable|:$unused_display"
)
for row in "${cases[@]}"; do
  name=${row%%|*} display=${row#*|}
  folder="$scratch/out-$name"
  mkdir "$folder"
  start_us=${EPOCHREALTIME/./}
  if [ -n "$display" ]; then
    run_headless env DISPLAY="$display" KELVANE_OUT_DIR="$folder" "$REPO/tools/run.sh"
  else
    run_headless env KELVANE_OUT_DIR="$folder" "$REPO/tools/run.sh"
  fi
  took_cs=$(((${EPOCHREALTIME/./} - start_us) / 10000))
  [ "$status" -eq 0 ] || fail "$name: run.sh ended with status $status: $err"
  [ "$(wc -l <"$scratch/stderr")" -eq 1 ] || fail "$name: expected one line about the display, got: $err"
  grep -q "no X display could be opened" <<<"$err" || fail "$name: the notice does not say why: $err"
  for file in "$folder/kelvane.png" "$folder/kelvane.gif"; do
    grep -qF "$file" <<<"$out" || fail "$name: the path $file is not printed: $out"
  done
  check_image "$folder/kelvane.png" perspective 0.8
  check_image "$folder/kelvane.gif" perspective 0.8 --frames 30 --moving
  # Its 30 frames are 0.1 s apart or more, and 3 s of animating come before them.
  check_timing "$folder/kelvane.gif" 10 $(((took_cs - 300) / 29))
  check_loops "$folder/kelvane.gif"
  assert_nothing_left "$name"
done
echo "headless fallback: all cases passed"

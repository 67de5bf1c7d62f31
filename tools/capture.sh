#!/usr/bin/env bash
# Runs the animation on a private virtual X display and saves a still picture (PNG) and
# a short animation (GIF) of its window.
#
# Usage: tools/capture.sh [options] [-- program arguments]
#   -s SECONDS  how long it animates before the still picture is taken, counted from
#               its first frame and the keys (default 3)
#   -n FRAMES   frames in the animation, taken after the still (default 30; 0: none)
#   -i SECONDS  time between two frames of the animation (default 0.1)
#   -k KEYS     keys typed into the window first, one character each, e.g. "2" for the
#               view from above, "zz" to zoom in twice, " " for a single frame;
#               SECONDS start once the program has taken them
#   -o PREFIX   writes PREFIX.png and PREFIX.gif (default build/kelvane)
#   -D NUMBER   display number for the private X server (default: a free one)
#   -h, --help  prints this and exits
#
# It always starts its own Xvfb, even on a desktop: the picture then holds only this
# window, is the same on every machine, and the keys go nowhere else.
#
# Environment: KELVANE_BIN, the program to run (when unset, build/kelvane is built
# first); KELVANE_LAUNCHER, a command put in front of it (the sanitizer check).
set -u
readonly capture_screen=1024x768x24
repo=$(cd "$(dirname "$0")/.." && pwd) || exit 1

# Messages go to the caller's stderr through fd 7: once the capture runs, the shell's
# own stderr goes to a log, so that its notes on a child killed by a signal do not add
# lines to the one-line message.
exec 7>&2
say() { echo "capture: $*"; }
die() { echo "capture: $*" >&7; session_exit 1; }

# The display, the program, their end and the temporary folder (removed at exit).
source "$repo/tools/lib/session.sh"
session_fail() { die "$@"; }
work=$session_tmp

seconds=3 frames=30 interval=0.1 keys="" prefix="$repo/build/kelvane" display_number=""
window="" delay=2 partial=()

usage() { sed -n '/^# Usage:/,/^#   -h, --help/s/^# \{0,1\}//p' "$0"; }

# ---- options ---------------------------------------------------------------------------

is_number() { [[ $1 =~ ^[0-9]+([.][0-9]+)?$ ]]; }
is_count() { [[ $1 =~ ^[0-9]+$ ]] && [ "${#1}" -le 5 ]; }

unknown_option() {
  echo "capture: unknown option $1" >&7
  usage >&7
  exit 2
}

parse_options() {
  local opt
  # '-:' lets getopts hand over long options as '-' with the rest in OPTARG.
  while getopts ":s:n:i:k:o:D:h-:" opt; do
    case $opt in
      s) is_number "$OPTARG" || die "-s wants seconds as a number, not '$OPTARG'"; seconds=$OPTARG ;;
      n) is_count "$OPTARG" || die "-n wants a frame count (0 to 99999), not '$OPTARG'"; frames=$((10#$OPTARG)) ;;
      i) if ! is_number "$OPTARG" || ! awk -v v="$OPTARG" 'BEGIN { exit !(v >= 0.02) }'; then
           die "-i wants seconds between frames, at least 0.02, not '$OPTARG'"
         fi
         interval=$OPTARG ;;
      k) [[ $OPTARG =~ ^[A-Za-z0-9\ ]*$ ]] || die "-k takes letters, digits and spaces only, not '$OPTARG'"
         keys=$OPTARG ;;
      o) [ -n "$OPTARG" ] || die "-o wants a file name prefix"; prefix=${OPTARG%.png}; prefix=${prefix%.gif} ;;
      D) is_count "$OPTARG" || die "-D wants a display number, not '$OPTARG'"; display_number=$((10#$OPTARG)) ;;
      h) usage; exit 0 ;;
      -) [ "$OPTARG" = help ] && { usage; exit 0; }
         unknown_option "--$OPTARG" ;;
      :) die "-$OPTARG needs a value (see tools/capture.sh -h)" ;;
      *) unknown_option "-$OPTARG" ;;
    esac
  done
}

# ---- checks made before anything is started ----------------------------------------------

check_tools() {
  local missing=() t
  for t in Xvfb xdotool import convert setsid timeout ps pgrep; do
    command -v "$t" >/dev/null 2>&1 || missing+=("$t")
  done
  [ ${#missing[@]} -eq 0 ] || die "missing tools: ${missing[*]}; install them with tools/deps.sh run"
}
# Root may write into a folder without write bits, so the only sure test is a file.
check_output_folder() {
  local folder probe
  folder=$(dirname -- "$prefix")
  [ -d "$folder" ] || die "output folder '$folder' does not exist; create it or choose another with -o"
  probe=$(mktemp -p "$folder" .capture-probe.XXXXXX 2>/dev/null) ||
    die "cannot write in output folder '$folder'; make it writable or choose another with -o"
  rm -f -- "$probe"
}

# A display is taken when a live process holds its lock file or a server answers on it;
# a stale lock or socket left by a server that died is no obstacle to Xvfb.
check_display_free() {
  local n=$1 lock="/tmp/.X$1-lock" pid
  if [ -e "$lock" ]; then
    pid=$(tr -dc 0-9 <"$lock" 2>/dev/null)
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null &&
      die "display :$n is already in use (by process $pid); choose another with -D or leave -D out"
  fi
  if command -v xdpyinfo >/dev/null 2>&1 && timeout 5 xdpyinfo -display ":$n" >/dev/null 2>&1; then
    die "display :$n is already in use (an X server answers there); choose another with -D or leave -D out"
  fi
  return 0
}

build_if_needed() {
  [ -n "${KELVANE_BIN:-}" ] && return 0
  "$repo/tools/deps.sh" run || exit 1
  { cmake -S "$repo" -B "$repo/build" -DCMAKE_BUILD_TYPE=Release &&
    cmake --build "$repo/build" -j "$(nproc)" --target kelvane; } >/dev/null ||
    die "the build failed; run 'cmake --build build' to see why"
  KELVANE_BIN="$repo/build/kelvane"
}

# ---- the program -----------------------------------------------------------------------

interrupted() {
  echo "capture: interrupted; nothing was written and nothing is left running" >&7
}

program_gone() {
  local status how
  proc_stop program
  status=$(proc_status program)
  how="status ${status:-unknown}"
  [ "${status:-0}" -gt 128 ] && how="killed by SIG$(kill -l $((status - 128)))"
  die "the program ended $1 ($how$(last_words program)); nothing was written"
}

find_window() {
  # shellcheck disable=SC2086 # the launcher is a command line of its own
  proc_start program ${KELVANE_LAUNCHER:-} "$KELVANE_BIN" "$@"
  session_fail() {
    proc_alive program || program_gone "before its window appeared"
    die "$@"
  }
  kelvane_window program
  session_fail() { die "$@"; }
  window=${session_window[program]}
}

# The window is black until the program's first frame reaches it, which takes a few
# tenths of a second (more on a loaded machine): keys and pictures wait for that frame.
wait_first_frame() {
  local i shot=$work/first.png level
  for ((i = 0; i < 300; i++)); do
    grab_frame "$shot"
    level=$(convert "$shot" -format '%[fx:maxima]' info: 2>/dev/null) ||
      die "could not read the picture of the window (convert failed)"
    [[ $level =~ ^[0-9.e+-]+$ ]] || die "could not read the picture of the window (convert said '$level')"
    [ "$level" != 0 ] && return 0
    session_sleep 0.1
  done
  die "the window stayed black for 30 s; nothing was written"
}

send_keys() {
  local i c name
  [ -n "$keys" ] || return 0
  for ((i = 0; i < ${#keys}; i++)); do
    c=${keys:i:1}
    name=$c
    [ "$c" = " " ] && name=space
    timeout 5 xdotool key --window "$window" "$name" 2>/dev/null || die "could not send key '$c' to the window"
  done
  wait_keys_taken
}

# The keys are with the program once xdotool has returned, and it reads them before its
# next frame. So they have been taken once the picture has changed twice since (the
# frame it was drawing, then one after the keys), or once it has stood still for a
# second (the keys paused it). A fixed wait would race a program starved of CPU.
wait_keys_taken() {
  local raw=$work/keys.rgb previous=$work/keys-previous.rgb changes=0 since now start
  start=$(now_us)
  grab_raw "$previous"
  since=$(now_us)
  while (($(now_us) - start < 30000000)); do
    session_sleep 0.05
    now=$(now_us)
    grab_raw "$raw"
    if cmp -s "$raw" "$previous"; then
      ((now - since >= 1000000)) && return 0
    else
      changes=$((changes + 1))
      ((changes >= 2)) && return 0
      mv -f -- "$raw" "$previous"
      since=$(now_us)
    fi
  done
  die "the program did not take the keys within 30 s (its picture neither moved nor settled); nothing was written"
}

now_us() { echo "${EPOCHREALTIME/./}"; }

# The window's pixels alone (no file header or date), so that equal pictures are equal
# files.
grab_raw() { # file
  proc_alive program || program_gone "during the capture"
  timeout 10 import -window "$window" "rgb:$1" 2>/dev/null && [ -s "$1" ] && return 0
  proc_alive program || program_gone "during the capture"
  die "could not take a picture of the window (import failed)"
}

grab_frame() { # file
  proc_alive program || program_gone "during the capture"
  timeout 10 import -window "$window" "$1" 2>/dev/null && [ -s "$1" ] && return 0
  proc_alive program || program_gone "during the capture"
  die "could not take a picture of the window (import failed)"
}

now() { date +%s.%N; }

capture_frames() {
  local i start
  [ "$frames" -gt 0 ] || return 0
  start=$(now)
  for ((i = 0; i < frames; i++)); do
    grab_frame "$(printf '%s/frame-%05d.png' "$work" "$i")"
    session_sleep "$interval"
  done
  # The real spacing, so the animation plays at the speed it was recorded.
  delay=$(awk -v a="$start" -v b="$(now)" -v n="$frames" 'BEGIN { d = (b - a) * 100 / n; print (d < 2 ? 2 : int(d + 0.5)) }')
}

quit_program() {
  local status
  # Not judged by xdotool's status: the release of 'q' can meet a window already gone.
  timeout 5 xdotool key --window "$window" q 2>/dev/null
  status=$(proc_wait program 5)
  [ "$status" != timeout ] || die "the program did not end on 'q' within 5 s; nothing was written"
  [ "$status" -eq 255 ] ||
    die "the program ended with status $status on 'q' instead of 255$(last_words program); nothing was written"
}

# Written beside their final names and renamed at the end, so a failed or interrupted
# run leaves no half-written file.
write_outputs() {
  local still="$prefix.png" anim="$prefix.gif"
  partial=("$still.part" "$anim.part")
  cp -- "$work/still.png" "$still.part" 2>/dev/null || die "could not write '$still'; check the output folder"
  if [ "$frames" -gt 0 ]; then
    convert -delay "$delay" -loop 0 "$work"/frame-*.png +dither -layers Optimize "gif:$anim.part" 2>/dev/null ||
      die "could not write '$anim'; check the output folder"
    mv -f -- "$anim.part" "$anim" || die "could not write '$anim'"
  fi
  mv -f -- "$still.part" "$still" || die "could not write '$still'"
  # shellcheck disable=SC2034 # read by the exit hook
  partial=()
  say "still picture: $still"
  [ "$frames" -gt 0 ] && say "animation ($frames frames): $anim"
  return 0
}

main() {
  parse_options "$@"
  shift $((OPTIND - 1))
  check_tools
  check_output_folder
  [ -n "$display_number" ] && check_display_free "$display_number"
  build_if_needed
  [ -x "$KELVANE_BIN" ] || die "no program at '$KELVANE_BIN'; build it (tools/run.sh) or set KELVANE_BIN"

  session_on_interrupt() { interrupted; }
  # shellcheck disable=SC2016 # read when the script ends
  session_hooks+=('[ ${#partial[@]} -gt 0 ] && rm -f -- "${partial[@]}"')
  exec 2>>"$work/shell.log"

  xvfb_start -s "$capture_screen" ${display_number:+-n "$display_number"}
  find_window "$@"
  wait_first_frame
  send_keys
  session_sleep "$seconds"
  grab_frame "$work/still.png"
  capture_frames
  quit_program
  write_outputs
}

main "$@"

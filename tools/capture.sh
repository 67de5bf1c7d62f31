#!/usr/bin/env bash
# Runs the animation on a private virtual X display and saves a still picture (PNG) and
# a short animation (GIF) of its window.
#
# Usage: tools/capture.sh [options] [-- program arguments]
#   -s SECONDS  how long it animates before the still picture is taken, counted from
#               its first frame and the keys (default 3)
#   -n FRAMES   frames in the animation, taken after the still (default 30; 0: none)
#   -i SECONDS  time between two frames of the animation, at least 0.02 (default 0.1)
#   -k KEYS     keys typed into the window first, one character each, e.g. "2" for the
#               view from above, "zz" to zoom in twice, " " for a single frame;
#               SECONDS start once the program has taken them
#   -o PREFIX   writes PREFIX.png and PREFIX.gif (default build/kelvane)
#   -D NUMBER   display number for the private X server (default: a free one)
#   -h, --help  prints this and exits
# Environment:
#   KELVANE_BIN                 the program to run (unset: build/kelvane, built first)
#   KELVANE_LAUNCHER            a command put in front of it (the sanitizer check)
#   KELVANE_XVFB_READY_SECONDS  how long its Xvfb may take to start (default 15)
#
# It always starts its own Xvfb, even on a desktop: the picture then holds only this
# window, is the same on every machine, and the keys go nowhere else.
#
# This script checks the command line and what must hold before anything starts; the
# capture itself (the display, the program, its window, keys, pictures and files) is
# tools/lib/capture.py, on the window driver the tests use too.
set -u
readonly capture_screen=1024x768x24
repo=$(cd "$(dirname "$0")/.." && pwd) || exit 1

die() { echo "capture: $*" >&2; exit 1; }

seconds=3 frames=30 interval=0.1 keys="" prefix="$repo/build/kelvane" display_number=""

# The header from its Usage line to the first empty line of it.
usage() { sed -n '/^# Usage:/,/^#$/{/^#$/d;s/^# \{0,1\}//p;}' "$0"; }

# ---- options ---------------------------------------------------------------------------

is_number() { [[ $1 =~ ^[0-9]+([.][0-9]+)?$ ]]; }
is_count() { [[ $1 =~ ^[0-9]+$ ]] && [ "${#1}" -le 5 ]; }

unknown_option() {
  echo "capture: unknown option $1" >&2
  usage >&2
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

# The interpreter is Debian's, with its X, array and imaging modules (capture.py names
# a missing module the same way).
readonly python=/usr/bin/python3
check_tools() {
  local missing=()
  command -v Xvfb >/dev/null 2>&1 || missing+=(Xvfb)
  [ -x "$python" ] || missing+=("$python")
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

main() {
  parse_options "$@"
  shift $((OPTIND - 1))
  check_tools
  check_output_folder
  [ -n "$display_number" ] && check_display_free "$display_number"
  build_if_needed
  [ -x "$KELVANE_BIN" ] || die "no program at '$KELVANE_BIN'; build it (tools/run.sh) or set KELVANE_BIN"
  exec "$python" -B "$repo/tools/lib/capture.py" --program="$KELVANE_BIN" --seconds="$seconds" \
    --frames="$frames" --interval="$interval" --keys="$keys" --prefix="$prefix" --screen="$capture_screen" \
    ${display_number:+--display="$display_number"} -- "$@"
}

main "$@"

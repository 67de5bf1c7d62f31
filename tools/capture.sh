#!/usr/bin/env bash
# Runs the animation on a private virtual X display and saves a still picture (PNG) and
# a short animation (GIF) of its window.
#
# Usage: tools/capture.sh [options] [-- program arguments]
#   -s SECONDS  how long it animates before the still picture is taken (default 3)
#   -n FRAMES   frames in the animation, taken after the still (default 30; 0: none)
#   -i SECONDS  time between two frames of the animation (default 0.1)
#   -k KEYS     keys typed into the window first, one character each, e.g. "2" for the
#               view from above, "zz" to zoom in twice, " " for a single frame
#   -o PREFIX   writes PREFIX.png and PREFIX.gif (default build/kelvane)
#   -D NUMBER   display number for the private X server (default: a free one)
#
# It always starts its own Xvfb, even on a desktop: the picture then holds only this
# window, is the same on every machine, and the keys go nowhere else.
#
# Environment: KELVANE_BIN, the program to run (when unset, build/kelvane is built
# first); KELVANE_LAUNCHER, a command put in front of it (the sanitizer check).
set -u
readonly title="Kelvane 3, Halloween, 2003, Brannoch"
readonly screen=1024x768x24
repo=$(cd "$(dirname "$0")/.." && pwd)

seconds=3 frames=30 interval=0.1 keys="" prefix="$repo/build/kelvane" display_number=""
work="" xvfb_pid="" program_pid="" sleeper_pid="" partial=()

# Messages go to the caller's stderr through fd 7: once the capture runs, the shell's
# own stderr goes to a log, so that its notes on a child killed by a signal do not add
# lines to the one-line message.
exec 7>&2
say() { echo "capture: $*"; }
die() { echo "capture: $*" >&7; exit 1; }

usage() {
  sed -n 's/^# \{0,1\}//; 5,12p' "$0" >&7
  exit 2
}

# ---- options ---------------------------------------------------------------------------

is_number() { [[ $1 =~ ^[0-9]+([.][0-9]+)?$ ]]; }
is_count() { [[ $1 =~ ^[0-9]+$ ]] && [ "${#1}" -le 5 ]; }

parse_options() {
  local opt
  while getopts ":s:n:i:k:o:D:h" opt; do
    case $opt in
      s) is_number "$OPTARG" || die "-s wants seconds as a number, not '$OPTARG'"; seconds=$OPTARG ;;
      n) is_count "$OPTARG" || die "-n wants a frame count (0 to 99999), not '$OPTARG'"; frames=$((10#$OPTARG)) ;;
      i) is_number "$OPTARG" && awk -v v="$OPTARG" 'BEGIN { exit !(v >= 0.02) }' ||
           die "-i wants seconds between frames, at least 0.02, not '$OPTARG'"
         interval=$OPTARG ;;
      k) [[ $OPTARG =~ ^[A-Za-z0-9\ ]*$ ]] || die "-k takes letters, digits and spaces only, not '$OPTARG'"
         keys=$OPTARG ;;
      o) [ -n "$OPTARG" ] || die "-o wants a file name prefix"; prefix=${OPTARG%.png}; prefix=${prefix%.gif} ;;
      D) is_count "$OPTARG" || die "-D wants a display number, not '$OPTARG'"; display_number=$((10#$OPTARG)) ;;
      h) usage ;;
      :) die "-$OPTARG needs a value (see tools/capture.sh -h)" ;;
      *) die "unknown option -$OPTARG (see tools/capture.sh -h)" ;;
    esac
  done
}

# ---- checks made before anything is started ----------------------------------------------

check_tools() {
  local missing=() t
  for t in Xvfb xdotool import convert setsid timeout ps; do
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

# ---- the processes it starts, and their end ------------------------------------------------

# Sleeps in the background so that a signal is handled at once, not after the sleep.
pause_for() {
  sleep "$1" &
  sleeper_pid=$!
  wait "$sleeper_pid"
  sleeper_pid=""
}

# True while a process of the session that setsid gave this id runs; zombies waiting
# for their parent to collect them do not count.
session_running() {
  ps -o stat= -s "$1" 2>/dev/null | awk '$1 !~ /^Z/ { found = 1 } END { exit !found }'
}

session_ends_within() { # id seconds
  local i
  for ((i = 0; i < $2 * 20; i++)); do
    session_running "$1" || return 0
    sleep 0.05
  done
  return 1
}

# Stops a process it started, and all that runs in its session, by id: politely first,
# then for good. A launcher may end before the program it started, so the whole session
# is waited for, not only the process itself.
stop_session() { # id
  kill -TERM -- "-$1" 2>/dev/null
  session_ends_within "$1" 2 || { kill -KILL -- "-$1" 2>/dev/null; session_ends_within "$1" 5; }
  session_running "$1" || wait "$1" 2>/dev/null
}

cleanup() {
  trap '' INT TERM HUP
  [ -n "$sleeper_pid" ] && kill "$sleeper_pid" 2>/dev/null
  [ -n "$program_pid" ] && stop_session "$program_pid"
  [ -n "$xvfb_pid" ] && stop_session "$xvfb_pid"
  [ ${#partial[@]} -gt 0 ] && rm -f -- "${partial[@]}"
  [ -n "$work" ] && rm -rf -- "$work"
}

interrupted() {
  echo "capture: interrupted; nothing was written and nothing is left running" >&7
  exit "$1"
}

# Xvfb tells the display it took through a pipe once it accepts clients.
start_xvfb() {
  local where=(-displayfd 3) got status
  [ -n "$display_number" ] && where=(":$display_number" -displayfd 3)
  mkfifo "$work/displayfd"
  setsid Xvfb "${where[@]}" -screen 0 "$screen" -nolisten tcp -noreset 3>"$work/displayfd" \
    </dev/null >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 5<"$work/displayfd"
  read -r -t 15 got <&5
  status=$?
  exec 5<&-
  # More than 128: no answer in time; otherwise the pipe closed because Xvfb ended.
  [ "$status" -gt 128 ] &&
    die "Xvfb did not become ready within 15 s; check that it runs (Xvfb -help) or reinstall it (tools/deps.sh run)"
  [ "$status" -eq 0 ] || xvfb_failed
  export DISPLAY=":$got"
}

xvfb_failed() {
  local why
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
  if grep -q "already active" "$work/xvfb.log"; then
    die "display :$display_number is already in use; choose another with -D or leave -D out"
  fi
  why=$(grep -v '^[[:space:]]*$' "$work/xvfb.log" | grep -iE 'fatal|error|fail' | head -n 1)
  [ -n "$why" ] || why=$(grep -v '^[[:space:]]*$' "$work/xvfb.log" | tail -n 1)
  die "Xvfb did not start${why:+ ($why)}; check that the xvfb package works (tools/deps.sh run)"
}

# setsid gives the program (and a launcher in front of it) a process group of its own,
# so it can be stopped as a whole and a Ctrl-C on the terminal reaches only this script,
# which then stops the program before its X server. The program prints nothing itself;
# what GLUT or a launcher says is kept for the message when something goes wrong.
start_program() {
  # shellcheck disable=SC2086
  setsid ${KELVANE_LAUNCHER:-} "$KELVANE_BIN" "$@" </dev/null >"$work/program.log" 2>&1 &
  program_pid=$!
}

program_said() {
  local said
  said=$(grep -v '^[[:space:]]*$' "$work/program.log" 2>/dev/null | tail -n 1)
  echo "${said:+: $said}"
}

program_gone() {
  local status how
  wait "$program_pid" 2>/dev/null
  status=$?
  program_pid=""
  how="status $status"
  [ "$status" -gt 128 ] && how="killed by SIG$(kill -l $((status - 128)))"
  die "the program ended $1 ($how$(program_said)); nothing was written"
}

find_window() {
  local i
  for i in $(seq 1 600); do
    window=$(timeout 5 xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1)
    [ -n "$window" ] && return 0
    kill -0 "$program_pid" 2>/dev/null || program_gone "before its window appeared"
    sleep 0.05
  done
  die "no window titled '$title' appeared within 30 s; is '$KELVANE_BIN' the animation?"
}

send_keys() {
  local i c name
  for ((i = 0; i < ${#keys}; i++)); do
    c=${keys:i:1}
    name=$c
    [ "$c" = " " ] && name=space
    timeout 5 xdotool key --window "$window" "$name" 2>/dev/null || die "could not send key '$c' to the window"
    pause_for 0.1
  done
}

grab() { # file
  kill -0 "$program_pid" 2>/dev/null || program_gone "during the capture"
  timeout 10 import -window "$window" "$1" 2>/dev/null || {
    kill -0 "$program_pid" 2>/dev/null || program_gone "during the capture"
    die "could not take a picture of the window (import failed)"
  }
}

now() { date +%s.%N; }

capture_frames() {
  local i start
  [ "$frames" -gt 0 ] || return 0
  start=$(now)
  for ((i = 0; i < frames; i++)); do
    grab "$(printf '%s/frame-%05d.png' "$work" "$i")"
    pause_for "$interval"
  done
  # The real spacing, so the animation plays at the speed it was recorded.
  delay=$(awk -v a="$start" -v b="$(now)" -v n="$frames" 'BEGIN { d = (b - a) * 100 / n; print (d < 2 ? 2 : int(d + 0.5)) }')
}

quit_program() {
  local i status
  timeout 5 xdotool key --window "$window" q 2>/dev/null
  for i in $(seq 1 100); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$program_pid" 2>/dev/null; then
    stop_session "$program_pid"
    program_pid=""
    die "the program did not end on 'q' within 5 s; nothing was written"
  fi
  wait "$program_pid"
  status=$?
  program_pid=""
  [ "$status" -eq 255 ] ||
    die "the program ended with status $status on 'q' instead of 255$(program_said); nothing was written"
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

  trap cleanup EXIT
  trap 'interrupted 130' INT
  trap 'interrupted 143' TERM
  trap 'interrupted 129' HUP
  work=$(mktemp -d) || die "cannot make a temporary folder; check TMPDIR"
  exec 2>>"$work/shell.log"

  start_xvfb
  start_program "$@"
  find_window
  send_keys
  pause_for "$seconds"
  grab "$work/still.png"
  capture_frames
  quit_program
  write_outputs
}

main "$@"

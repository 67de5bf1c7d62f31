# shellcheck shell=bash
# Shared helpers for the tests of the run and capture scripts and of the installed
# program. Source it from a bash test.
#
# KELVANE_BIN      the built program (required)
# KELVANE_LAUNCHER an optional command put before it (the sanitizer check)

set -u
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd) || exit 1
readonly REPO

# Processes this test starts itself, and its scratch folder (removed at the end, also on
# failure and interruption; more to do then goes in session_hooks).
source "$REPO/tools/lib/session.sh"

# Everything a test writes goes under one scratch folder; TMPDIR points into it so that
# a script's own temporary files can be checked for.
scratch=$session_tmp
mkdir -p "$scratch/bin" "$scratch/tmp" "$scratch/pids"
export TMPDIR="$scratch/tmp"

# Every Xvfb and program the scripts start goes through a wrapper that writes down its
# process id and then becomes the real thing (exec keeps the id), so a test can tell by
# id whether anything is left running.
# Calling it again puts the real Xvfb back after fake_xvfb.
real_xvfb="" real_bin=""
track_processes() {
  if [ -z "$real_xvfb" ]; then
    real_xvfb=$(command -v Xvfb) || fail "Xvfb is not installed"
    real_bin=$KELVANE_BIN
    export PATH="$scratch/bin:$PATH"
    export KELVANE_BIN="$scratch/bin/kelvane-tracked"
  fi
  make_wrapper "$scratch/bin/Xvfb" xvfb "$real_xvfb"
  make_wrapper "$KELVANE_BIN" kelvane "$real_bin"
}

make_wrapper() { # path kind real-program
  printf '#!/bin/sh\necho $$ >>"%s/pids/%s"\nexec %q "$@"\n' "$scratch" "$2" "$3" >"$1"
  chmod +x "$1"
}

# Replaces Xvfb with a script (for servers that fail); it is tracked like the real one.
fake_xvfb() { # shell-commands
  printf '#!/bin/sh\necho $$ >>"%s/pids/xvfb"\n%s\n' "$scratch" "$1" >"$scratch/bin/Xvfb"
  chmod +x "$scratch/bin/Xvfb"
}

tracked_pids() { cat "$scratch"/pids/* 2>/dev/null; }

forget_pids() { rm -f "$scratch"/pids/*; }

# A zombie has ended and only waits for its parent to collect it.
running() { ps -o stat= -p "$1" 2>/dev/null | grep -qv '^ *Z'; }

# Fails when a process that a script started is still there, and ends it.
assert_nothing_left() { # what
  local pid left=()
  for pid in $(tracked_pids); do
    running "$pid" && left+=("$pid")
  done
  if [ ${#left[@]} -gt 0 ]; then
    kill -9 "${left[@]}" 2>/dev/null
    fail "$1: processes left running: ${left[*]}"
  fi
  [ -z "$(ls -A "$TMPDIR")" ] || fail "$1: temporary files left behind: $(ls -A "$TMPDIR")"
  forget_pids
}

# Runs a command without DISPLAY, with a time limit, and keeps its output and status in
# $out, $err and $status.
# shellcheck disable=SC2034 # out, err and status are read by the tests that source this
run_headless() {
  timeout 180 env -u DISPLAY "$@" >"$scratch/stdout" 2>"$scratch/stderr"
  status=$?
  out=$(cat "$scratch/stdout")
  err=$(cat "$scratch/stderr")
  [ "$status" -ne 124 ] || fail "'$*' did not end within 180 s"
}

# A display number that no server holds (no lock, no socket) and no other test has
# reserved (tools/lib/display_number.sh), from 140 up or from FIRST. Tests that run at
# the same time and each want one may take different ranges: one test would start its
# server where another expects none.
source "$REPO/tools/lib/display_number.sh"
# shellcheck disable=SC2120 # the default range suits most callers
free_display() { # [first]
  local first=${1:-140}
  display_reserve "$first" $((first + 59)) || fail "no free display number found"
}

# A saved picture or animation of the window in the given view and zoom, judged by
# picture.py: 0 it holds, 1 it does not; anything else is a checker that could not judge.
# check_image file view zoom [picture.py window options...]
check_image() {
  local file=$1 view=$2 zoom=$3 status
  shift 3
  /usr/bin/python3 -B "$REPO/tools/lib/picture.py" window --view "$view" --zoom "$zoom" "$@" "$file" \
    >/dev/null 2>"$scratch/picture.err"
  status=$?
  case $status in
    0) ;;
    1) fail "$file is not a picture of the window: $(cat "$scratch/picture.err")" ;;
    *) fail "picture.py window cannot judge $file (status $status): $(cat "$scratch/picture.err")" ;;
  esac
}

# Fails unless every frame of the animation shows for the same time, from LOW to HIGH
# centiseconds: a capture spaces its frames at least as asked and times them by their
# real spacing, so a fixed delay or one that ignores the spacing falls outside.
check_timing() { # file low high
  local delays
  delays=$(/usr/bin/python3 -c 'import sys
from PIL import Image
image = Image.open(sys.argv[1])
seen = []
for n in range(image.n_frames):
    image.seek(n)
    seen.append(image.info["duration"])
print(" ".join(map(str, seen)))' "$1" 2>&1) || fail "cannot read the frame delays of $1: $delays"
  [[ $delays =~ ^[0-9]+( [0-9]+)*$ ]] || fail "the frame delays of $1 are not readable: $delays"
  [ "$(tr ' ' '\n' <<<"$delays" | sort -u | wc -l)" -eq 1 ] || fail "the frames of $1 show for different times (ms): $delays"
  local each=$((${delays%% *} / 10))
  [ $((${delays%% *} % 10)) -eq 0 ] || fail "$1: a delay of ${delays%% *} ms is no whole number of centiseconds"
  ((each >= $2 && each <= $3)) || fail "$1 shows each frame for $each cs, not $2 to $3 cs (its frames were taken that far apart)"
}

# An animation that loops for ever (its NETSCAPE block asks for 0 repeats).
check_loops() { # file
  local loop
  loop=$(/usr/bin/python3 -c 'import sys; from PIL import Image; print(Image.open(sys.argv[1]).info.get("loop", "none"))' \
    "$1" 2>&1) || fail "cannot read the animation $1: $loop"
  [ "$loop" = 0 ] || fail "$1 does not loop for ever (loop: $loop)"
}

# Packs the build tree with cpack into the scratch folder and sets $deb to the one package
# it made: make_package BUILD-DIR
make_package() {
  local debs
  (cd "$1" && cpack -G DEB -B "$scratch/pkg") >"$scratch/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$scratch/cpack.log")"
  debs=("$scratch"/pkg/kelvane_*.deb)
  if [ ! -e "${debs[0]}" ] || [ ${#debs[@]} -ne 1 ]; then
    fail "expected one kelvane_*.deb, found: ${debs[*]}"
  fi
  # shellcheck disable=SC2034 # read by the package tests that source this
  deb=${debs[0]}
}

# Commands that are independent of each other run side by side, four at a time, each in
# a folder of its own under $scratch: its output in NAME.log, its status in NAME.status.
in_background() { # name command...
  local name=$1
  shift
  while [ "$(jobs -rp | wc -l)" -ge 4 ]; do wait -n; done
  { "$@" >"$scratch/$name.log" 2>&1; echo $? >"$scratch/$name.status"; } &
}
# Reads one back: $status, its output in $scratch/log and, as one line, in $said.
collect() { # name
  [ -f "$scratch/$1.status" ] || fail "$1: did not finish"
  status=$(<"$scratch/$1.status")
  cp "$scratch/$1.log" "$scratch/log"
  said=$(tr -s ' \n' ' ' <"$scratch/log")
}

# shellcheck shell=bash
# Shared helpers for tests that meet the built program as a user does: a real window on
# a private Xvfb display, real X key and pointer events, screenshots. Source it from a
# bash test that runs under tests/with-xvfb.sh (DISPLAY is set); the Windows tests build on
# it too (tests/windows/lib.sh).
#
# KELVANE_BIN      the binary start_kelvane runs
# KELVANE_LAUNCHER an optional command put before it (the sanitizer check)
#
# Processes, tools and the temporary folder come from tools/lib/session.sh: a program
# still running when the sourcing script ends is stopped with its whole session, and
# every file of the test lives in $kelvane_scratch, removed at the end unless
# KELVANE_KEEP_CAPTURES is set. Pictures are judged by tests/lib/picture.py.

e2e_here=$(dirname "${BASH_SOURCE[0]}")
source "$e2e_here/../../tools/lib/session.sh"
readonly picture_py="$e2e_here/../lib/picture.py"
kelvane_scratch=$session_tmp/scratch
mkdir -p "$kelvane_scratch"
kelvane_window=""
# Extra VAR=value words put in the program's environment by start_kelvane only, so that
# the helpers' own tools (xdotool, ImageMagick) never see them.
kelvane_env=()

# Polls a command until it succeeds: poll_until SECONDS command args...
poll_until() {
  local limit=$1 i
  shift
  for ((i = 0; i < limit * 20; i++)); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

# Starts the program and waits until its window is mapped and has the keyboard focus;
# sets kelvane_window. Extra arguments go to the program.
# shellcheck disable=SC2120 # most tests start it without any
start_kelvane() {
  [ -n "${kelvane_window}" ] && proc_stop kelvane
  session_window=()
  # shellcheck disable=SC2086 # the launcher is a command line of its own
  proc_start kelvane env "${kelvane_env[@]}" ${KELVANE_LAUNCHER:-} "$KELVANE_BIN" "$@"
  kelvane_window kelvane
  kelvane_window=${session_window[kelvane]}
  xdo windowfocus --sync "$kelvane_window"
}

# What the program wrote, so far, to its standard output and error.
kelvane_stdout() { cat "$(proc_out kelvane)"; }
kelvane_stderr() { cat "$(proc_err kelvane)"; }

# Fails if the program wrote anything: it has no messages. A sanitizer launcher may
# speak for itself on stderr, so stderr is judged only without one.
expect_silence() {
  [ -z "$(kelvane_stdout)" ] || fail "the program printed: $(kelvane_stdout)"
  if [ -z "${KELVANE_LAUNCHER:-}" ]; then
    [ -z "$(kelvane_stderr)" ] || fail "the program wrote to stderr: $(kelvane_stderr)"
  fi
}

kelvane_alive() { proc_alive kelvane; }

# The process id of the program itself, below any launcher.
kelvane_program_pid() { proc_find kelvane "$KELVANE_BIN"; }

# Sends keys (xdotool key names: q, a, z, Z, 2, 3, space, Left, F1, ctrl+c, 0xe9 ...)
# through the X server's input path (XTEST) to the focused window, as a keyboard would.
send_key() {
  xdo key --clearmodifiers --delay 10 "$@"
}

# Sends keys as send_key does and fails unless the window received a press of each: an
# X client of its own listens to the window's key events meanwhile. For keys that leave
# no trace in the picture.
send_key_delivered() {
  local log=$kelvane_scratch/key-events listener before pressed
  xev -id "$kelvane_window" -event keyboard >"$log" 2>&1 &
  listener=$!
  poll_until 5 key_listener_ready "$log" || { kill "$listener" 2>/dev/null; fail "xev does not see the window's keys: $(cat "$log")"; }
  before=$(key_presses "$log" | wc -l)
  send_key "$@"
  sleep 0.3
  kill "$listener" 2>/dev/null
  wait "$listener" 2>/dev/null
  pressed=$(($(key_presses "$log" | wc -l) - before))
  [ "$pressed" -eq $# ] || fail "the window received $pressed key presses, $# were sent ($*): $(key_presses "$log" | tail -n +$((before + 1)) | tr '\n' ' ')"
}

# xev says nothing until an event comes: a lone Shift (no character, and the program
# has no handler for special keys) tells when it listens.
key_listener_ready() { # log
  send_key shift
  sleep 0.05
  grep -q '^KeyPress event' "$1"
}

# The keysym names of the key presses in xev's log, modifiers left out (xdotool adds
# Shift for 'A', Control for 'ctrl+a').
key_presses() {
  awk '/^KeyPress event/ { press = 1; next }
       press && match($0, /keysym 0x[0-9a-f]+, [^)]+/) {
         press = 0; name = substr($0, RSTART, RLENGTH); sub(/.*, /, "", name)
         if (name !~ /^(Shift|Control|Alt|Meta|Super|Hyper|ISO_Level[35]_Shift|Mode_switch)/) print name
       }' "$1"
}

# Waits for the program to end (at most $1 seconds, default 10) and prints its status;
# prints "timeout" and ends it if it is still running then.
wait_kelvane() { proc_wait kelvane "${1:-10}"; }

# Quits with 'q' and checks that the program ends at once with status 255 (exit(-1)).
quit_with_255() {
  send_key q
  local status
  status=$(wait_kelvane 10)
  [ "$status" = 255 ] || fail "'q' should end the program with status 255, got: $status $(kelvane_stderr)"
}

stop_kelvane() { proc_stop kelvane; }

# ---- pictures ---------------------------------------------------------------------------

# Runs a check of picture.py; fails the test with what it said when it fails or cannot
# read a picture. Prints what it measured.
picture() {
  local out status
  out=$("$picture_py" "$@" 2>"$kelvane_scratch/picture.err")
  status=$?
  [ "$status" -eq 0 ] || fail "$(cat "$kelvane_scratch/picture.err") [picture.py $*, status $status]"
  echo "$out"
}

# True when two pictures are the same; fails the test when they cannot be compared.
same_picture() {
  "$picture_py" differ --same "$1" "$2" >/dev/null 2>"$kelvane_scratch/picture.err" && return 0
  [ $? -eq 1 ] || fail "$(cat "$kelvane_scratch/picture.err")"
  return 1
}

expect_same() { # a b what
  same_picture "$1" "$2" || fail "$3 ($(picture differ "$1" "$2"))"
}

expect_changed() { # a b what [more than]
  "$picture_py" differ --more-than "${4:-0}" "$1" "$2" >/dev/null 2>"$kelvane_scratch/picture.err" && return 0
  [ $? -eq 1 ] || fail "$(cat "$kelvane_scratch/picture.err")"
  fail "$3 ($(picture differ "$1" "$2"))"
}

# Captures the window's picture to the given PNG file.
capture_window() { grab "$kelvane_window" "$1"; }

# Captures until two captures in a row are the same picture (a paused program has
# finished its last frame); leaves that picture in the given file.
capture_settled() {
  local out=$1 previous=$kelvane_scratch/settling.png i
  capture_window "$previous"
  for ((i = 0; i < 100; i++)); do
    sleep 0.1
    capture_window "$out"
    same_picture "$previous" "$out" && return 0
    cp "$out" "$previous"
  done
  fail "the picture never settled"
}

# After a key that should change the picture: waits up to 10 s for a picture that
# differs from the one before and leaves it in the file. A fixed sleep would race the
# program on a loaded machine.
wait_for_change() { # picture-before file what
  local i
  for ((i = 0; i < 100; i++)); do
    capture_window "$2"
    same_picture "$1" "$2" || return 0
    sleep 0.1
  done
  fail "$3 (the picture did not change within 10 s)"
}

# The same after a key that draws one frame of a paused animation, and then the settled
# picture.
capture_changed() { # picture-before file what
  wait_for_change "$@"
  capture_settled "$2"
}

# Pauses the animation ('a') and leaves the settled picture in the given file.
pause_and_capture() {
  send_key a
  capture_settled "$1"
}

# Fails unless the outermost thin lines of a still picture lie where the camera puts the
# box for the view and zoom, within a pixel (and, with --nothing-outside, nothing lit
# lies outside it). Use it where nothing can hide the outline (the orthographic view
# draws the box's top edges in front of everything).
expect_outline() { # picture view zoom what [picture.py options]
  local file=$1 view=$2 zoom=$3 what=$4
  shift 4
  expect_picture "$what" outline --view "$view" --zoom "$zoom" "$@" "$file"
}

# Fails with WHAT and picture.py's reason unless its CHECK holds (or when it cannot read
# the picture).
expect_picture() { # what check [picture.py options] file...
  local what=$1
  shift
  "$picture_py" "$@" >/dev/null 2>"$kelvane_scratch/picture.err" || fail "$what: $(cat "$kelvane_scratch/picture.err")"
}

# While the animation runs, fails unless each edge of the outline shows where the camera
# puts it, over frames a moment apart: in the perspective view the bodies pass in front
# of the box's far edges and hide parts of them, but they keep moving and the box does not.
expect_outline_in_motion() { # view zoom what
  local i frames=()
  for i in 1 2 3 4 5 6 7 8; do
    frames+=("$kelvane_scratch/motion-$i.png")
    capture_window "${frames[-1]}"
    "$picture_py" outline-seen --view "$1" --zoom "$2" "${frames[@]}" >/dev/null 2>"$kelvane_scratch/picture.err" &&
      return 0
    [ $? -eq 1 ] || fail "$3: $(cat "$kelvane_scratch/picture.err")"
    sleep 0.12
  done
  fail "$3: $(cat "$kelvane_scratch/picture.err")"
}

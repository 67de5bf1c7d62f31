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
source "$e2e_here/../lib/picture.sh"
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
  if [ -n "${kelvane_window}" ]; then
    proc_stop kelvane
    window_gone "$kelvane_window"
  fi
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

# Sends keys as send_key does and fails unless the window received a press of each key,
# in order: an X client of its own listens to the window's key events meanwhile. Once
# it returns, the program has the keys: it reads them before its next frame.
send_key_delivered() {
  local log=$kelvane_scratch/key-events listener before want got i
  xev -id "$kelvane_window" -event keyboard >"$log" 2>&1 &
  listener=$!
  poll_until 5 key_listener_ready "$log" || { kill "$listener" 2>/dev/null; fail "xev does not see the window's keys: $(cat "$log")"; }
  before=$(key_presses "$log" | wc -l)
  send_key "$@"
  want=$(key_tokens "$@")
  for ((i = 0; i < 200; i++)); do
    [ "$(key_presses "$log" | tail -n +$((before + 1)) | wc -l)" -ge $# ] && break
    sleep 0.05
  done
  kill "$listener" 2>/dev/null
  wait "$listener" 2>/dev/null
  got=$(key_presses "$log" | tail -n +$((before + 1)))
  [ -n "$got" ] || got=""
  [ "$(grep -c . <<<"$got")" -eq $# ] ||
    fail "the window received $(grep -c . <<<"$got") key presses, $# were sent ($*): $(tr '\n' ' ' <<<"$got")"
  paste -d ' ' <(echo "$want") <(echo "$got") | awk '$1 != $2 && $1 != $3 { bad = bad " " $1 " got " $2 " (" $3 ")," }
    END { if (bad) { print bad; exit 1 } }' >"$kelvane_scratch/key-mismatch" ||
    fail "the window received other keys than were sent ($*):$(cat "$kelvane_scratch/key-mismatch")"
}

# What xev must show for each xdotool key name, one a line: a character or a 0x... keysym
# as its keysym code, any other name as it is; modifiers in front left out.
key_tokens() {
  local key
  for key in "$@"; do
    key=${key##*+}
    if [[ $key =~ ^0x[0-9a-fA-F]+$ ]]; then
      printf '0x%x\n' "$key"
    elif [ "${#key}" -eq 1 ]; then
      printf '0x%x\n' "'$key"
    else
      echo "$key"
    fi
  done
}

# xev says nothing until an event comes: a lone Shift (no character, and the program
# has no handler for special keys) tells when it listens.
key_listener_ready() { # log
  send_key shift
  sleep 0.05
  grep -q '^KeyPress event' "$1"
}

# The key presses in xev's log as "code name" (the keysym), modifiers left out (xdotool
# adds Shift for 'A', Control for 'ctrl+a').
key_presses() {
  awk '/^KeyPress event/ { press = 1; next }
       press && match($0, /keysym 0x[0-9a-f]+, [^)]+/) {
         press = 0; text = substr($0, RSTART + 7, RLENGTH - 7)
         code = text; sub(/,.*/, "", code); name = text; sub(/.*, /, "", name)
         sub(/^0x0*/, "", code); if (code == "") code = "0"
         if (name !~ /^(Shift|Control|Alt|Meta|Super|Hyper|ISO_Level[35]_Shift|Mode_switch)/) print "0x" code, name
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

# How long a picture must stay the same, across several grabs, to count as settled. Two
# grabs a moment apart are not enough: a program starved of CPU draws no frame for a
# while and still animates.
settle_us=1000000
now_us() { echo "${EPOCHREALTIME/./}"; }

# Captures the window's picture to the given PNG file.
capture_window() { grab "$kelvane_window" "$1"; }

# Captures until the picture has stayed the same for settle_us (a paused program has
# finished its last frame); leaves that picture in the given file.
capture_settled() {
  local out=$1 previous=$kelvane_scratch/settling.png since start
  start=$(now_us)
  capture_window "$previous"
  since=$(now_us)
  while (($(now_us) - start < 30000000)); do
    sleep 0.1
    local taken
    taken=$(now_us)
    capture_window "$out"
    if same_picture "$previous" "$out"; then
      ((taken - since >= settle_us)) && return 0
    else
      cp "$out" "$previous"
      since=$(now_us)
    fi
  done
  fail "the picture never settled within 30 s"
}

# After a key that should change the picture: waits up to 20 s for a picture that
# differs from the one before and leaves it in the file. A fixed sleep would race the
# program on a loaded machine.
wait_for_change() { # picture-before file what
  local start
  start=$(now_us)
  while (($(now_us) - start < 20000000)); do
    capture_window "$2"
    same_picture "$1" "$2" || return 0
    sleep 0.1
  done
  fail "$3 (the picture did not change within 20 s)"
}

# The same after a key that draws one frame of a paused animation, and then the settled
# picture.
capture_changed() { # picture-before file what
  wait_for_change "$@"
  capture_settled "$2"
}

# Fails unless the animation runs: after keys confirmed delivered, the picture changes
# twice. The program draws at most the frame it is on before it reads the keys, so the
# second change is a frame drawn after them. Leaves the last picture in the file.
expect_moving() { # what [file]
  local last=${2:-$kelvane_scratch/moving-3.png}
  capture_window "$kelvane_scratch/moving-1.png"
  wait_for_change "$kelvane_scratch/moving-1.png" "$kelvane_scratch/moving-2.png" "$1"
  wait_for_change "$kelvane_scratch/moving-2.png" "$last" "$1"
}

# Pauses the animation ('a') and leaves the settled picture in the given file.
pause_and_capture() {
  send_key_delivered a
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

# While the animation runs, fails unless each edge of the outline shows where the camera
# puts it, over frames a moment apart: in the perspective view the bodies pass in front
# of the box's far edges and hide parts of them, but they keep moving and the box does not.
# The frames are taken once the program has drawn since the last keys (expect_moving).
expect_outline_in_motion() { # view zoom what
  local i frames=()
  expect_moving "$3: the animation does not run" "$kelvane_scratch/motion-0.png"
  frames+=("$kelvane_scratch/motion-0.png")
  for i in 1 2 3 4 5 6 7 8; do
    picture_run outline-seen --view "$1" --zoom "$2" "${frames[@]}" && return 0
    sleep 0.12
    frames+=("$kelvane_scratch/motion-$i.png")
    capture_window "${frames[-1]}"
  done
  picture_run outline-seen --view "$1" --zoom "$2" "${frames[@]}" || fail "$3: $picture_reason"
}

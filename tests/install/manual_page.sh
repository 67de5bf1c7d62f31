#!/usr/bin/env bash
# The manual page is clean for mandoc's checker and tells the truth about GLUT's
# options: each option it lists does what it says on the real program, and -geometry,
# which it says has no effect, leaves the window at its fixed size and place.
# Runs under tests/with-xvfb.sh (an Xvfb without indirect GLX, as X.Org starts by default).
# Usage: manual_page.sh BUILD-DIR
source "$(dirname "$0")/lib.sh"
build=$1
page="$build/kelvane.6.gz"

for tool in mandoc xdotool xwininfo xprop; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (tools/deps.sh test)"
done
[ -n "${DISPLAY:-}" ] || fail "no X display (run under tests/with-xvfb.sh)"
[ -f "${KELVANE_GL_ERROR:-}" ] || fail "KELVANE_GL_ERROR names no library"
[ -f "$page" ] || fail "the build has no manual page at $page"

lint=$(mandoc -Tlint "$page" 2>&1)
status=$?
[ -z "$lint" ] || fail "mandoc -Tlint reports: $lint"
[ "$status" -eq 0 ] || fail "mandoc -Tlint failed with status $status"
# mandoc marks bold and italic by overstriking (a character, a backspace, a character).
text=$(mandoc -Tascii -Owidth=80 "$page" | sed -E 's/.\x08//g') || fail "mandoc cannot render the page"
for option in -display -iconic -sync -gldebug -direct -indirect; do
  grep -qE "^ +$option( |$)" <<<"$text" || fail "the page does not list the GLUT option $option"
done
grep -qzE 'so -geometry\s+has no effect' <<<"$text" || fail "the page does not say that -geometry has no effect"

# Runs the program with the given GLUT options, with DISPLAY unset when the options name
# the display and program_env added to its environment. Sets $window to its window once
# visible ("" if it ended first). The program runs in a session of its own, which the
# session helper ends at exit if a failed check leaves it running.
program_env=()
runs=0
start() { # options...
  local environment=("${program_env[@]}")
  [[ " $* " == *" -display "* ]] && environment+=(-u DISPLAY)
  runs=$((runs + 1))
  program=run$runs
  # shellcheck disable=SC2086 # the launcher is words
  proc_start "$program" env "${environment[@]}" ${KELVANE_LAUNCHER:-} "$KELVANE_BIN" "$@"
  window=""
  for _ in $(seq 1 600); do
    program_windows
    window=${session_found%%$'\n'*}
    [ -n "$window" ] && return
    proc_alive "$program" || return
    sleep 0.05
  done
  fail "'$*': no window appeared and the program did not end"
}

# 'q' by a synthetic event to the window. The program may be gone before the key's release
# is sent, which xdotool reports as a bad window; the status 255 that the caller checks
# next is what shows the key arrived.
send_quit() {
  timeout 10 xdotool key --window "$window" q 2>/dev/null
  return 0
}

# Waits for the program to end (within 10 s) and sets $status, $out and $err.
finish_program() { # options...
  status=$(proc_wait "$program" 10)
  [[ $status =~ ^[0-9]+$ ]] || fail "'$*': the program did not end ($status)"
  out=$(proc_out "$program")
  err=$(proc_err "$program")
  # The server drops a window shortly after its client has gone; until then a search
  # would hand the next run the old window.
  for _ in $(seq 1 100); do
    program_windows
    [ -z "$session_found" ] && return
    sleep 0.05
  done
  fail "'$*': the window outlived the program by 5 s"
}

# Waits (up to 20 s) until the window shows a drawn frame: GLUT has then run the display
# callback, and with -gldebug its error check after it.
wait_drawn() { # what
  local i
  for ((i = 0; i < 200; i++)); do
    grab "$window" "$scratch/drawn.png"
    picture_run lit "$scratch/drawn.png" && return 0
    sleep 0.1
  done
  fail "$1: the window showed no frame within 20 s"
}

# Sets facts to the window's "WxH+X+Y State".
window_facts() { # window
  local info hints geometry state
  info=$(checked xwininfo -id "$1") || exit 1
  hints=$(checked xprop -id "$1" WM_HINTS) || exit 1
  geometry=$(awk -F: '/Absolute upper-left X/ { x = $2 } /Absolute upper-left Y/ { y = $2 }
    /^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 }
    END { gsub(/ /, "", x); gsub(/ /, "", y); gsub(/ /, "", w); gsub(/ /, "", h)
          printf "%sx%s+%s+%s", w, h, x, y }' <<<"$info")
  state=$(sed -nE 's/.*Initial state is ([A-Za-z]+) State.*/\1/p' <<<"$hints")
  facts="$geometry $state"
}

# GLUT options | window size and place, initial state ("-": no window, ends with status 1)
cases=(
  "|640x480+100+150 Normal"
  "-geometry 320x240+10+10|640x480+100+150 Normal"
  "-iconic|640x480+100+150 Iconic"
  "-display $DISPLAY|640x480+100+150 Normal"
  "-sync|640x480+100+150 Normal"
  "-gldebug|640x480+100+150 Normal"
  "-direct|640x480+100+150 Normal"
  "-indirect|-"
)
for row in "${cases[@]}"; do
  options=${row%%|*} want=${row#*|}
  # shellcheck disable=SC2086  # options are words
  start $options
  if [ "$want" = - ]; then
    [ -z "$window" ] || fail "'$options': a window appeared on a server without indirect GLX"
    finish_program "$options"
    [ "$status" -eq 1 ] || fail "'$options': status $status, expected 1"
    continue
  fi
  [ -n "$window" ] || fail "'$options': the program ended at start$(last_words "$program")"
  window_facts "$window"
  got=$facts
  # Frames drawn, so that -gldebug has had frames to check.
  wait_drawn "'$options'"
  send_quit
  finish_program "$options"
  [ "$got" = "$want" ] || fail "'$options': window '$got', expected '$want'"
  [ "$status" -eq 255 ] || fail "'$options': status $status after 'q': $(cat "$err")"
  [ ! -s "$out" ] || fail "'$options': the program printed: $(cat "$out")"
  if [ -z "${KELVANE_LAUNCHER:-}" ] && [ -s "$err" ]; then
    fail "'$options': the program wrote to stderr: $(cat "$err")"
  fi
done
# -gldebug is what reports OpenGL errors: with one error injected, only a program given
# it says so. (The injecting library is not instrumented; a sanitized program must not
# stop for that.)
program_env=(LD_PRELOAD="$KELVANE_GL_ERROR" ASAN_OPTIONS=verify_asan_link_order=0)
for options in "" -gldebug; do
  # shellcheck disable=SC2086  # options are words
  start $options
  [ -n "$window" ] || fail "'$options' with an OpenGL error: the program ended at start$(last_words "$program")"
  wait_drawn "'$options' with an OpenGL error"
  # GLUT checks for errors just after the frame, so the report may trail the picture.
  if [ -n "$options" ]; then
    for ((i = 0; i < 200; i++)); do
      grep -q 'GL error: invalid enumerant' "$(proc_err "$program")" && break
      sleep 0.05
    done
  fi
  send_quit
  finish_program "$options"
  [ "$status" -eq 255 ] || fail "'$options' with an OpenGL error: status $status after 'q'"
  reported=$(grep -c 'GL error: invalid enumerant' "$err")
  [ "$reported" -eq "$([ -n "$options" ] && echo 1 || echo 0)" ] ||
    fail "'$options' with one OpenGL error: reported $reported times: $(cat "$err")"
done
# On a server that allows indirect GLX, -indirect gets its window, and -direct refuses
# an OpenGL library that only gives indirect contexts. Not in a sanitized build: Mesa's
# indirect GLX code reads past the end of a string while the window is created, and
# AddressSanitizer stops the program there, in Mesa.
# The kernel logs where a process crashed ("kelvane[pid]: segfault at ... in lib[...]").
kernel_log_lines() { dmesg 2>/dev/null | wc -l; }

# True when the kernel's log, past the given line, places a crash of the program in one
# of the GL libraries; sets crash to that line.
driver_crash() { # lines before
  crash=$(dmesg 2>/dev/null | tail -n +$(($1 + 1)) | grep -E '\]: segfault at ' | tail -n 1)
  grep -qE 'kelvane[^ ]*\[[0-9]+\]: segfault at .* in (libGLX_mesa|libGL|libglapi|libGLdispatch|libgallium|[a-z0-9_]+_dri)[.]so' <<<"$crash"
}

indirect_glx() {
  xvfb_start -s 1024x768x24 -x +iglx iglx
  program_env=()
  # Mesa's indirect GLX now and then crashes while the window is created (the same read
  # past a string that AddressSanitizer reports). Such a crash, and only one that the
  # kernel's log places in the GL libraries, is retried, twice at most, and said.
  local try logged crash
  for try in 1 2 3; do
    logged=$(kernel_log_lines)
    start -indirect
    [ -n "$window" ] && break
    if [ "$(proc_wait "$program" 10)" = 139 ] && [ "$try" -lt 3 ] && driver_crash "$logged"; then
      echo "manual page: -indirect crashed in the GL driver ($crash); retried"
      continue
    fi
    fail "-indirect on a server with indirect GLX: no window$(last_words "$program")${crash:+ ($crash)}"
  done
  send_quit
  finish_program -indirect
  [ "$status" -eq 255 ] || fail "-indirect on a server with indirect GLX: status $status after 'q'"
  program_env=(LIBGL_ALWAYS_INDIRECT=1)
  start -direct
  [ -z "$window" ] || fail "-direct with only indirect contexts: a window appeared"
  finish_program -direct
  [ "$status" -eq 1 ] || fail "-direct with only indirect contexts: status $status, expected 1"
  grep -q 'Unable to force direct context rendering' "$err" ||
    fail "-direct with only indirect contexts: GLUT did not say why: $(cat "$err")"
}
[ -n "${KELVANE_LAUNCHER:-}" ] || indirect_glx
echo "manual page: mandoc -Tlint silent; the GLUT options it lists act as it says, -geometry does not"

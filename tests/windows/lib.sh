# shellcheck shell=bash
# What the tests that meet kelvane.exe under Wine add to the end-to-end helpers of
# tests/e2e/lib.sh (the session, its files in $kelvane_scratch, the tools checked, the
# picture checks): starting the program through Wine and sending keys as Wine reads
# them. Run the tests under tests/with-xvfb.sh.
#
# KELVANE_EXE          the Windows program
# KELVANE_WINE         tests/windows/wine.sh
# KELVANE_WINE_PREFIX  the Wine prefix it runs in

source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

# Starts the program under Wine (VAR=value words go in its environment only), waits for
# its window and sets kelvane_window. No window manager runs: the X window is the client
# area itself, and nothing focuses it: win_keys sends the keys to the window.
# shellcheck disable=SC2120 # program.sh starts it without any
win_start() { # [VAR=value...]
  proc_stop kelvane
  # The window of a program that ended may hand its id on to the next one's.
  session_window=()
  proc_start kelvane env "$@" "$KELVANE_WINE" "$KELVANE_WINE_PREFIX" "$KELVANE_EXE"
  kelvane_window kelvane
  kelvane_window=${session_window[kelvane]}
}

# Key names as xdotool takes them, sent to the window in order. Wine reads the state of
# Shift from the event, so an upper-case letter is sent as shift+letter.
win_keys() {
  xdo key --window "$kelvane_window" "$@"
}

# The key that ends the program ('q', alt+F4). The window may be gone before the key's
# release is sent, which xdotool reports as a bad window; the exit status that the caller
# checks next is what shows the key arrived.
win_end_with() { # key
  timeout 10 xdotool key --window "$kelvane_window" "$1" 2>/dev/null
  return 0
}

# A screenshot of the window, checked to be the 640 x 480 client area and no more.
win_capture() { # file
  capture_window "$1"
  expect_client_area "$1"
}

# The same after a key that draws one frame: the changed, settled picture.
win_capture_changed() { # picture-before file what
  wait_for_change "$@"
  win_settled "$2"
}

# Polls the window's picture into FILE until CHECK (picture.py's check and options, the
# file last) holds, for at most SECONDS; fails with WHAT when it never does. A check that
# cannot read the picture fails at once.
win_poll_picture() { # seconds file what check [options]...
  local seconds=$1 file=$2 what=$3 i
  shift 3
  for ((i = 0; i < seconds * 10; i++)); do
    win_capture "$file"
    picture_run "$@" "$file" && return 0
    sleep 0.1
  done
  fail "$what (not within $seconds s: $picture_reason)"
}

# Once the program has drawn its first frame (the window is black before): its picture.
win_wait_drawn() { # file
  win_poll_picture 30 "$1" "the program drew no frame" lit-pixels --more-than 500
}

# After BEFORE, a picture that differs from it in more than 100 pixels: the animation
# moves (or a key's frame was drawn).
win_wait_moved() { # before file what
  win_poll_picture 20 "$2" "$3" differ --more-than 100 "$1"
}

# The picture once it stands: two pictures half a second apart are the same. A program
# starved of the processor may draw no frame for a tenth of a second while it still
# animates; half a second it never stands still while it runs.
win_settled() { # file
  local previous=$kelvane_scratch/settling.png i
  win_capture "$previous"
  for ((i = 0; i < 40; i++)); do
    sleep 0.5
    win_capture "$1"
    same_picture "$previous" "$1" && return 0
    cp "$1" "$previous"
  done
  fail "the picture never stood still for half a second within 20 s"
}

expect_client_area() { # file
  local size
  size=$(checked identify -format '%wx%h' "$1") || exit 1
  [ "$size" = 640x480 ] || fail "capture $1 is $size, not 640x480"
}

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

# Key names as xdotool takes them, sent to the window one by one. Wine reads the state
# of Shift from the event, so an upper-case letter is sent as shift+letter.
win_keys() {
  local key
  for key in "$@"; do
    xdo key --window "$kelvane_window" "$key"
    sleep 0.1
  done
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
  capture_changed "$@"
  expect_client_area "$2"
}

expect_client_area() { # file
  local size
  size=$(checked identify -format '%wx%h' "$1") || exit 1
  [ "$size" = 640x480 ] || fail "capture $1 is $size, not 640x480"
}

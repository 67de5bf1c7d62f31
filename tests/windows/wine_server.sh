#!/usr/bin/env bash
# Wine desktops for the Windows test cases, so that each case does not copy a prefix,
# start an X server and a Wine server, and stop them again. A desktop is a copy of the
# set-up prefix with its Wine server and Wine's services running, tied to a private Xvfb
# display of its own (a Wine server keeps the display of its first program for all of
# them, so a desktop never changes display).
#
#   wine_server.sh start PREFIX SHARED [COUNT]   sets up COUNT desktops in the folder
#                                                SHARED; they stay until stopped. By
#                                                default as many as the jobs that run at
#                                                once (KELVANE_TEST_JOBS, else the cores),
#                                                up to 8
#   wine_server.sh stop SHARED                   stops every server, program and display
#                                                of SHARED, and removes it
#
# ctest runs `start` as the cases' fixture and `stop` after the last of them, also when
# one failed. So that an interrupted or killed ctest does not leave anything running,
# `start` also leaves a watcher that stops them once the process that ran `start`
# (ctest) has ended. Cases run through wine.sh with KELVANE_WINE_SHARED=SHARED: each takes
# a desktop that no other case holds, so cases on one display never meet, and several
# desktops let as many cases run at once.
set -u
wine_tool=wine_server.sh
source "$(dirname "$0")/wine_env.sh"
here=$(cd "$(dirname "$0")" && pwd)

# True while the server of a prefix runs: signal 0 reaches it (status 1 when none runs).
server_running() { WINEPREFIX=$1 "$wineserver" -k0 2>/dev/null; }

stop() { # shared
  local shared=$1 desktop pid
  for desktop in "$shared"/*/; do
    [ -d "$desktop" ] || continue
    desktop=${desktop%/}
    WINEPREFIX=$desktop "$wineserver" -k 2>/dev/null
    WINEPREFIX=$desktop timeout 30 "$wineserver" -w 2>/dev/null
  done
  cat "$shared"/*.xvfb "$shared.watcher" 2>/dev/null | while read -r pid; do
    [ "$pid" = $$ ] || kill "$pid" 2>/dev/null
  done
  rm -rf "$shared" "$shared.watcher"
}

# Starts a private Xvfb for the desktop, in the background and apart from this script's
# output (ctest waits for every holder of a test's output); leaves its number in
# DESKTOP.display and its process in DESKTOP.xvfb.
start_display() { # desktop
  local fifo=$1.displayfd number=""
  mkfifo "$fifo"
  setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" \
    </dev/null >"$1.xvfb.log" 2>&1 &
  echo $! >"$1.xvfb"
  read -r -t 15 number <"$fifo"
  rm -f "$fifo"
  [[ $number =~ ^[0-9]+$ ]] || wine_fail "Xvfb did not start for $1 (see $1.xvfb.log)"
  echo "$number" >"$1.display"
}

# A copy of the prefix with its server and Wine's services running on the desktop's
# display. The first program of a server starts the services, which stay and would hold
# that program's output open (so a case's ctest would wait on them): they are started
# here, with their output in the log.
start_desktop() { # prefix desktop
  local desktop=$2 i
  start_display "$desktop"
  DISPLAY=":$(cat "$desktop.display")"
  export DISPLAY
  mkdir -p "$desktop"
  prefix_copy "$1" "$desktop" || wine_fail "could not copy the Wine prefix $1 to $desktop"
  # -p: the server stays when its last program ends, until it is told to stop.
  WINEPREFIX=$desktop "$wineserver" -p >"$desktop.log" 2>&1 </dev/null ||
    wine_fail "could not start the Wine server of $desktop (see $desktop.log)"
  # The server forks to the background; it answers once it listens.
  for ((i = 0; i < 200; i++)); do
    server_running "$desktop" && break
    sleep 0.05
  done
  server_running "$desktop" || wine_fail "the Wine server of $desktop did not come up (see $desktop.log)"
  WINEPREFIX=$desktop "${wine_cmd[@]}" wineboot >>"$desktop.log" 2>&1 </dev/null ||
    wine_fail "could not start Wine's services in $desktop (see $desktop.log)"
  touch "$desktop.lock"
}

case ${1:-} in
  start)
    [ $# -eq 3 ] || [ $# -eq 4 ] || wine_fail "usage: wine_server.sh start PREFIX SHARED [COUNT]"
    prefix=$2 shared=$3 count=${4:-${KELVANE_TEST_JOBS:-$(nproc)}}
    [[ $count =~ ^[0-9]+$ ]] && [ -z "${4:-}" ] && [ "$count" -gt 8 ] && count=8
    [[ $count =~ ^[1-9][0-9]?$ ]] || wine_fail "the number of desktops must be 1 to 99, not '$count'"
    [ -e "$shared" ] && stop "$shared"
    prefix_ready "$prefix"
    mkdir -p "$shared"
    # The watcher first, so that a start cut short leaves nothing behind either.
    setsid bash "$here/wine_server.sh" watch "$PPID" "$shared" </dev/null >/dev/null 2>&1 &
    echo $! >"$shared.watcher"
    starters=()
    for ((k = 1; k <= count; k++)); do
      (start_desktop "$prefix" "$shared/$k") &
      starters+=($!)
    done
    status=0
    for pid in "${starters[@]}"; do wait "$pid" || status=$?; done
    [ "$status" -eq 0 ] || { stop "$shared"; exit "$status"; }
    touch "$shared/.ready"
    echo "wine_server: $count desktop(s) in $shared, until stopped or until process $PPID ends"
    ;;
  watch) # pid shared: stops the desktops once the process has ended
    tail --pid="$2" -f /dev/null
    stop "$3"
    ;;
  stop)
    [ $# -eq 2 ] || wine_fail "usage: wine_server.sh stop SHARED"
    stop "$2"
    echo "wine_server: $2 stopped"
    ;;
  *) wine_fail "usage: wine_server.sh start PREFIX SHARED [COUNT] | stop SHARED" ;;
esac

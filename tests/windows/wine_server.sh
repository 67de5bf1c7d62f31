#!/usr/bin/env bash
# One Wine prefix and one Wine server for the Windows test cases that need no display of
# their own, so that each case does not copy a prefix and start and stop a server.
#
#   wine_server.sh start PREFIX SHARED   copies the set-up PREFIX to SHARED and starts its
#                                        server, which stays until stopped
#   wine_server.sh stop SHARED           stops the server and every program of SHARED,
#                                        and removes it
#
# ctest runs `start` as the cases' fixture and `stop` after the last of them, also when
# one failed. So that an interrupted or killed ctest does not leave the server running,
# `start` also leaves a watcher that stops it once the process that ran `start` (ctest)
# has ended. Cases run in the shared prefix through wine.sh with KELVANE_WINE_SHARED.
set -u
wine_tool=wine_server.sh
source "$(dirname "$0")/wine_env.sh"

# True while the server of SHARED runs: signal 0 reaches it (status 1 when none runs).
server_running() { WINEPREFIX=$1 "$wineserver" -k0 2>/dev/null; }

stop() { # shared
  local shared=$1 watcher
  watcher=$(cat "$shared.watcher" 2>/dev/null)
  WINEPREFIX=$shared "$wineserver" -k 2>/dev/null
  WINEPREFIX=$shared timeout 30 "$wineserver" -w 2>/dev/null
  [ -n "$watcher" ] && kill "$watcher" 2>/dev/null
  rm -rf "$shared" "$shared.watcher" "$shared.log"
}

case ${1:-} in
  start)
    [ $# -eq 3 ] || wine_fail "usage: wine_server.sh start PREFIX SHARED"
    prefix=$2 shared=$3
    [ -d "$shared" ] && stop "$shared"
    prefix_ready "$prefix"
    mkdir -p "$shared"
    prefix_copy "$prefix" "$shared" || { rm -rf "$shared"; wine_fail "could not copy the Wine prefix $prefix to $shared"; }
    # -p: the server stays when its last program ends, until it is told to stop. Its
    # output goes to a file: ctest waits for every holder of the test's output to close it.
    WINEPREFIX=$shared "$wineserver" -p >"$shared.log" 2>&1 </dev/null ||
      wine_fail "could not start the Wine server of $shared (see $shared.log)"
    # The server forks to the background; it answers once it listens.
    for ((i = 0; i < 200; i++)); do
      server_running "$shared" && break
      sleep 0.05
    done
    server_running "$shared" || wine_fail "the Wine server of $shared did not come up (see $shared.log)"
    # The first program of a server starts Wine's own services, which stay and would hold
    # that program's output open, so a case's ctest would wait on them: they are started
    # here, with their output in the log.
    WINEPREFIX=$shared "${wine_cmd[@]}" wineboot >>"$shared.log" 2>&1 </dev/null ||
      wine_fail "could not start Wine's services in $shared (see $shared.log)"
    # shellcheck disable=SC2016 # expanded by the watcher's shell
    setsid bash -c 'tail --pid="$1" -f /dev/null; WINEPREFIX=$2 "$3" -k' watcher "$PPID" "$shared" "$wineserver" \
      </dev/null >/dev/null 2>&1 &
    echo $! >"$shared.watcher"
    echo "wine_server: $shared served, until stopped or until process $PPID ends"
    ;;
  stop)
    [ $# -eq 2 ] || wine_fail "usage: wine_server.sh stop SHARED"
    stop "$2"
    echo "wine_server: $2 stopped"
    ;;
  *) wine_fail "usage: wine_server.sh start PREFIX SHARED | stop SHARED" ;;
esac

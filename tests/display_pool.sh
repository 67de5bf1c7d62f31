#!/usr/bin/env bash
# A pool of private Xvfb displays for a run's test cases (tests/lib/display_pool.sh), set
# up once instead of an X server started and stopped for every case. With --wine, each
# display is also a Wine desktop: a copy of the set-up prefix with its Wine server and
# Wine's services running on that display (a Wine server keeps the display of its first
# program for all of them, so a desktop never changes display).
#
#   display_pool.sh start POOL [COUNT] [--wine PREFIX] [--owner PID]
#                                      sets up COUNT displays (default: as many as the
#                                      jobs that run at once, up to 8) in the folder
#                                      POOL; they stay until stopped, or until the owner
#                                      (by default the caller's parent) has ended
#   display_pool.sh stop POOL          stops every display, Wine server and program of
#                                      POOL, and removes it
#
# ctest runs `start` as the Windows cases' fixture; the first Linux case starts its
# tree's pool itself, naming ctest as the owner. Either way a watcher stops the pool once
# its owner (ctest) has ended, also when ctest was interrupted or killed. (A cleanup test
# would stop it sooner, but ctest runs what a test depends on first, so every case would
# run before the longest tests could start.) A case takes a display that no other case
# holds: with-xvfb.sh with KELVANE_DISPLAY_POOL=POOL, or tests/windows/wine.sh with
# KELVANE_WINE_SHARED=POOL.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/display_pool.sh"
pool_fail() { echo "display_pool.sh: $*" >&2; exit 2; }

wine_env() {
  wine_tool=display_pool.sh
  source "$here/windows/wine_env.sh"
}

stop() { # pool
  local pool=$1 desktop watcher
  if compgen -G "$pool/*/" >/dev/null; then
    wine_env
    for desktop in "$pool"/*/; do
      WINEPREFIX=${desktop%/} "$wineserver" -k 2>/dev/null
      WINEPREFIX=${desktop%/} timeout 30 "$wineserver" -w 2>/dev/null
    done
  fi
  pool_stop_displays "$pool"
  watcher=$(cat "$pool.watcher" 2>/dev/null)
  [ -n "$watcher" ] && [ "$watcher" != $$ ] && kill "$watcher" 2>/dev/null
  rm -rf "$pool" "$pool.watcher" "$pool.owner"
}

# True while the Wine server of a prefix runs: signal 0 reaches it.
server_running() { WINEPREFIX=$1 "$wineserver" -k0 2>/dev/null; }

# The member's desktop: the prefix copied, its server started and Wine's services with
# it. The first program of a server starts the services, which stay and would hold that
# program's output open (so a case's ctest would wait on them): they are started here,
# with their output in the log.
start_desktop() { # prefix member
  local desktop=$2 i
  DISPLAY=":$(cat "$desktop.display")"
  export DISPLAY WINEPREFIX=$desktop
  mkdir -p "$desktop"
  prefix_copy "$1" "$desktop" || wine_fail "could not copy the Wine prefix $1 to $desktop"
  # -p: the server stays when its last program ends, until it is told to stop.
  "$wineserver" -p >"$desktop.log" 2>&1 </dev/null ||
    wine_fail "could not start the Wine server of $desktop (see $desktop.log)"
  # The server forks to the background; it answers once it listens.
  for ((i = 0; i < 200; i++)); do
    server_running "$desktop" && break
    sleep 0.05
  done
  server_running "$desktop" || wine_fail "the Wine server of $desktop did not come up (see $desktop.log)"
  "${wine_cmd[@]}" wineboot >>"$desktop.log" 2>&1 </dev/null ||
    wine_fail "could not start Wine's services in $desktop (see $desktop.log)"
}

start_member() { # member [prefix]
  pool_start_display "$1" || pool_fail "Xvfb did not start for $1 ($(tail -n 1 "$1.xvfb.log" 2>/dev/null))"
  [ -z "${2:-}" ] || start_desktop "$2" "$1"
}

case ${1:-} in
  start)
    shift
    [ $# -ge 1 ] || pool_fail "usage: display_pool.sh start POOL [COUNT] [--wine PREFIX]"
    pool=$1 count="" prefix="" owner=$PPID
    shift
    [[ ${1:-} =~ ^[0-9]+$ ]] && { count=$1; shift; }
    while [ $# -gt 0 ]; do
      case $1 in
        --wine) [ $# -ge 2 ] || pool_fail "--wine needs the set-up prefix"; prefix=$2; shift 2 ;;
        --owner) [[ ${2:-} =~ ^[0-9]+$ ]] || pool_fail "--owner needs a process id"; owner=$2; shift 2 ;;
        *) pool_fail "usage: display_pool.sh start POOL [COUNT] [--wine PREFIX] [--owner PID]" ;;
      esac
    done
    count=$(pool_size "$count") || pool_fail "the number of displays must be 1 to 99"
    [ -e "$pool" ] && stop "$pool"
    if [ -n "$prefix" ]; then
      wine_env
      prefix_ready "$prefix"
    fi
    mkdir -p "$pool"
    # The watcher first, so that a start cut short leaves nothing behind either.
    setsid bash "$here/display_pool.sh" watch "$owner" "$pool" </dev/null >/dev/null 2>&1 &
    echo $! >"$pool.watcher"
    echo "$owner" >"$pool.owner"
    starters=()
    for ((k = 1; k <= count; k++)); do
      start_member "$pool/$k" "$prefix" &
      starters+=($!)
    done
    status=0
    for pid in "${starters[@]}"; do wait "$pid" || status=$?; done
    [ "$status" -eq 0 ] || { stop "$pool"; exit "$status"; }
    touch "$pool/.ready"
    echo "display_pool: $count display(s)${prefix:+ with Wine desktops} in $pool, until stopped or until process $owner ends"
    ;;
  watch) # pid pool: stops the pool once the process has ended
    tail --pid="$2" -f /dev/null
    # tail sees its end only within a second. A next run may have started a pool at the
    # same place meanwhile (with-xvfb.sh does, under the start lock, and names itself the
    # owner): that one is not this watcher's to stop.
    exec {lock}>>"$3.start.lock"
    flock "$lock"
    [ "$(cat "$3.owner" 2>/dev/null)" = "$2" ] && stop "$3"
    ;;
  stop)
    [ $# -eq 2 ] || pool_fail "usage: display_pool.sh stop POOL"
    stop "$2"
    echo "display_pool: $2 stopped"
    ;;
  *) pool_fail "usage: display_pool.sh start POOL [COUNT] [--wine PREFIX] | stop POOL" ;;
esac

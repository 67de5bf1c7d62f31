#!/usr/bin/env bash
# Runs a command on a private Xvfb display, so tests can run in parallel without
# sharing a screen, and stops the server afterwards whatever the command does. When
# KELVANE_DISPLAY_POOL names a pool of displays kept for the run (tests/display_pool.sh),
# the command draws on one of them that no other command holds instead, and the display
# stays for the next one.
# Usage: with-xvfb.sh [-s WxHxD] command args...
set -u
screen=1280x1024x24
if [ "${1:-}" = "-s" ]; then screen=$2; shift 2; fi
# ctest lists a GoogleTest binary's cases through the launcher it runs them with. A
# listing draws nothing, so it gets no display: none started, no pool opened.
for arg; do [ "$arg" = --gtest_list_tests ] && exec "$@"; done
here=$(dirname "$0")
source "$here/../tools/lib/session.sh"
source "$here/lib/display_pool.sh"
session_fail() { echo "with-xvfb: $*" >&2; session_exit 1; }

# The first command to find the pool not running (none yet, or its owner gone) starts it,
# owned by the process that runs this script (ctest), while the others wait. Started by
# a fixture instead, it would hold jobs at the start of the run that the longest tests
# need then.
pool_open() { # pool
  local lock owner
  exec {lock}>>"$1.start.lock"
  flock "$lock"
  owner=$(cat "$1.owner" 2>/dev/null)
  if ! [ -f "$1/.ready" ] || ! pid_running "$owner"; then
    # The lock stays with this script: the pool's servers would hold it for good.
    bash "$here/display_pool.sh" start "$1" --owner "$PPID" >/dev/null 2>"$1.start.err" {lock}>&- ||
      session_fail "could not start the displays $1: $(cat "$1.start.err")"
  fi
  exec {lock}>&-
}

pool=${KELVANE_DISPLAY_POOL:-}
if [ -n "$pool" ]; then
  # The pool's displays have the default screen.
  [ "$screen" = 1280x1024x24 ] || session_fail "the displays of $pool are 1280x1024x24, not $screen"
  pool_open "$pool"
  pool_take "$pool" || session_fail "no display of $pool came free (or they are gone)"
else
  xvfb_start -s "$screen"
fi
# The command stays in this process group, so a Ctrl-C on the terminal reaches it too;
# a termination is passed on to it, and it gets a moment to clean up after itself. It
# does not hold the pool's lock: only this script does, until it ends.
if [ -n "$pool" ]; then
  "$@" {pool_lock}>&- &
else
  "$@" &
fi
command_pid=$!
session_on_interrupt() {
  kill -TERM "$command_pid" 2>/dev/null
  local i
  for ((i = 0; i < 100; i++)); do kill -0 "$command_pid" 2>/dev/null || return 0; sleep 0.05; done
  kill -KILL "$command_pid" 2>/dev/null
}
wait "$command_pid"

#!/usr/bin/env bash
# A script on tools/lib/session.sh that starts an X server and the program and then
# holds, for timed_out.py to have a real ctest kill it at its TIMEOUT. It notes what it
# started in KELVANE_INJECT_NOTES as inject.py does for a driven test (its sessions with
# their leaders' start times, its guard, its folder, its X server), says HOLDING and
# waits. It also leaves a daemon of its own, outside the tree as a daemon is, which holds
# the script's copy of what it tells the guard: the guard must not wait for it.
# Usage: held_session.sh HOLDING   (KELVANE_BIN: the program)
set -u
source "$(dirname "$0")/../../tools/lib/session.sh"
: "${KELVANE_BIN:?}" "${KELVANE_INJECT_NOTES:?}" "${1:?the line to say once holding}"
note() { echo "$*" >>"$KELVANE_INJECT_NOTES"; }

xvfb_start
proc_start kelvane "$KELVANE_BIN"
for ((i = 0; i < 600; i++)); do proc_find kelvane "$KELVANE_BIN" >/dev/null && break; session_sleep 0.05; done
proc_find kelvane "$KELVANE_BIN" >/dev/null || fail "the program did not start: $(cat "$(proc_err kelvane)")"
note "folder $session_tmp"
note "guard $session_guard_pid $session_guard_started"
for name in xvfb kelvane; do note "session ${session_pid[$name]} ${session_started[$name]}"; done
note "display ${DISPLAY#:} ${session_pid[xvfb]} $(x_socket_made "${DISPLAY#:}")"
( setsid sleep 600 </dev/null >/dev/null 2>&1 & echo "$!" >"$session_tmp/daemon" )
daemon=$(cat "$session_tmp/daemon")
note "daemon $daemon $(proc_started "$daemon")"
note holding
echo "$1"
session_sleep 600

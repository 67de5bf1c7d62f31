#!/usr/bin/env bash
# Runs a Windows program under Wine; its exit status is the program's (a status of -1
# shows as 255).
#
# The prefix named first is set up once and then only copied: a run gets a hard-linked
# copy of its own, and so a Wine server and a desktop of its own, tied to the display (or
# the lack of one) that the run was started with. When KELVANE_WINE_SHARED names the
# desktops that tests/display_pool.sh keeps, the run takes one that no other run holds
# instead, and draws on its display: nothing to copy, start or stop.
# Usage: wine.sh prefix program.exe args...
# KELVANE_WINE_RELAY, when set, lists the DLL functions (dll.function;...) whose calls
# Wine's relay trace shows on standard error.
set -u
[ $# -ge 2 ] || { echo "wine.sh: usage: wine.sh prefix program.exe args..." >&2; exit 2; }
prefix=$1
shift
wine_tool=wine.sh
source "$(dirname "$0")/wine_env.sh"
source "$(dirname "$0")/../lib/display_pool.sh"

child=""
run=""
# In a desktop, the program writes to files that are passed on when it has ended: a
# process of Wine's that it started, which stays with the desktop, would otherwise hold
# the caller's output open, and ctest waits for that to close.
said=""
pass_on_output() {
  [ -n "$said" ] || return 0
  cat "$said.out"
  cat "$said.err" >&2
  rm -f "$said.out" "$said.err"
  said=""
}

# shellcheck disable=SC2317 # run by the EXIT trap
finish() {
  [ -n "$child" ] && kill "$child" 2>/dev/null
  pass_on_output
  [ -n "$run" ] || return 0
  wine_stop "$run"
  rm -rf "$run"
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

if [ -n "${KELVANE_WINE_SHARED:-}" ]; then
  [ -f "$KELVANE_WINE_SHARED/.ready" ] ||
    wine_fail "the Wine desktops $KELVANE_WINE_SHARED are not set up (tests/display_pool.sh start ... --wine)"
  [ -z "${KELVANE_WINE_RELAY:-}" ] || wine_fail "a relay trace needs a prefix of its own"
  pool_take "$KELVANE_WINE_SHARED" ||
    wine_fail "no Wine desktop of $KELVANE_WINE_SHARED came free (or they are gone)"
  export WINEPREFIX=$pool_member
else
  prefix_ready "$prefix"
  run=$(mktemp -d "$prefix.run.XXXXXX")
  prefix_copy "$prefix" "$run" || { rm -rf "$run"; wine_fail "could not copy the Wine prefix $prefix"; }
  export WINEPREFIX=$run
  # The run's Wine, whose server and services are in sessions of their own, is ended and
  # the copy removed when this script ends; once it has ended killed outright (it runs no
  # trap), by a keeper that ctest's kill of the test's processes does not reach either
  # (wine_env.sh).
  wine_keeper_apart $$ "$(process_start $$)" "$run" "$run"
fi
if [ -n "${KELVANE_WINE_RELAY:-}" ]; then
  "${wine_cmd[@]}" reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ /d "$KELVANE_WINE_RELAY" /f >/dev/null 2>&1 ||
    wine_fail "could not set the relay trace up"
  export WINEDEBUG=+relay
fi

if [ -n "$pool_lock" ]; then
  said=$pool_member.said.$$
  "${wine_cmd[@]}" "$@" >"$said.out" 2>"$said.err" {pool_lock}>&- &
else
  "${wine_cmd[@]}" "$@" &
fi
child=$!
status=0
wait "$child" || status=$?
child=""
pass_on_output
# Statuses above 128 other than 255 (a status of -1) mean Wine itself was killed.
if [ "$status" -gt 128 ] && [ "$status" -ne 255 ]; then
  echo "wine.sh: Wine ended with status $status" >&2
fi
exit "$status"

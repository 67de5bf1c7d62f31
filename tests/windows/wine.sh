#!/usr/bin/env bash
# Runs a Windows program under Wine; its exit status is the program's (a status of -1
# shows as 255).
#
# The prefix named first is set up once and then only copied: every run gets a
# hard-linked copy of its own, and so a Wine server and a desktop of its own, tied to
# the display (or the lack of one) that the run was started with. Tests run in
# parallel, each on a private Xvfb; a shared server would keep the first test's
# display for all of them.
# Usage: wine.sh prefix program.exe args...
# KELVANE_WINE_RELAY, when set, lists the DLL functions (dll.function;...) whose calls
# Wine's relay trace shows on standard error.
set -u
[ $# -ge 2 ] || { echo "wine.sh: usage: wine.sh prefix program.exe args..." >&2; exit 2; }
prefix=$1
shift
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
[ -x "$wine" ] || { echo "wine.sh: Wine is not installed (tools/deps.sh windows installs wine64)" >&2; exit 2; }
wineserver=$(command -v wineserver || echo "$(dirname "$wine")/wineserver")

# Silent, except for the errors that say why a program could not start or crashed.
export WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all,err+module,err+seh,err+process,err+server,err+virtual}
# No prompts to install Mono or Gecko: nothing here needs .NET or HTML.
export WINEDLLOVERRIDES="mscoree,mshtml="

# The first run sets the prefix up while the others wait for it.
exec 9>"$prefix.lock"
flock 9
if [ ! -f "$prefix/.ready" ]; then
  rm -rf "$prefix"
  if ! { WINEPREFIX=$prefix "$wine" wineboot --init && WINEPREFIX=$prefix "$wineserver" -w; } \
    >"$prefix.boot.log" 2>&1; then
    echo "wine.sh: could not set up the Wine prefix $prefix (see $prefix.boot.log)" >&2
    exit 2
  fi
  touch "$prefix/.ready"
fi
exec 9>&-

run=$(mktemp -d "$prefix.run.XXXXXX")
# Hard links for the DLLs and the rest that Wine only reads. The registry files are
# copied: the Wine server writes straight into a file that has other links. The
# server's key file is the run's own.
if ! cp -al "$prefix/." "$run/" || ! rm -f "$run/wineserver" ||
  ! cp --remove-destination "$prefix"/*.reg "$run/"; then
  echo "wine.sh: could not copy the Wine prefix $prefix" >&2
  rm -rf "$run"
  exit 2
fi
export WINEPREFIX=$run
if [ -n "${KELVANE_WINE_RELAY:-}" ]; then
  "$wine" reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ /d "$KELVANE_WINE_RELAY" /f >/dev/null 2>&1 || {
    echo "wine.sh: could not set the relay trace up" >&2
    rm -rf "$run"
    exit 2
  }
  export WINEDEBUG=+relay
fi

child=""
# shellcheck disable=SC2317 # run by the EXIT trap
finish() {
  [ -n "$child" ] && kill "$child" 2>/dev/null
  "$wineserver" -k 2>/dev/null
  "$wineserver" -w 2>/dev/null
  rm -rf "$run"
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

"$wine" "$@" &
child=$!
status=0
wait "$child" || status=$?
child=""
# Statuses above 128 other than 255 (a status of -1) mean Wine itself was killed.
if [ "$status" -gt 128 ] && [ "$status" -ne 255 ]; then
  echo "wine.sh: Wine ended with status $status" >&2
fi
exit "$status"

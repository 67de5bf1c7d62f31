#!/usr/bin/env bash
# The Wine desktops that the Windows cases share are stopped at the end of the run, also
# when a case failed and when ctest is interrupted: no Wine server, program or display of
# theirs is left. Each case runs a small ctest project (a hand-written test file, the real
# wine.sh and wine_server.sh, a small Windows program, two desktops) and then looks for
# any process whose environment names a desktop's prefix or whose output goes to a
# desktop's log (their X servers).
# Usage: shared_wine_server.sh wine.sh PREFIX case.exe
set -u
[ $# -eq 3 ] || { echo "usage: shared_wine_server.sh wine.sh PREFIX case.exe" >&2; exit 2; }
wine_sh=$1 prefix=$2 case_exe=$3
wine_server=$(dirname "$wine_sh")/wine_server.sh
source "$(dirname "$0")/../../tools/lib/session.sh"
work=$session_tmp

# The processes of the desktops in SHARED: servers and programs, whose environment names
# a prefix in it, and X servers, whose output goes to a log in it.
of_prefix() { # shared
  local pid
  for pid in $(pgrep -f 'wine|Xvfb'); do
    [ "$(ps -o stat= -p "$pid" | cut -c1)" != Z ] || continue
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -q "^WINEPREFIX=$1/" ||
      [[ $(readlink "/proc/$pid/fd/1" 2>/dev/null) == "$1"/* ]]; then
      echo "$pid"
    fi
  done
  return 0
}

# A ctest project: the fixture, a case that passes, one that fails, and, for the
# interrupted run, one that waits.
write_project() { # dir shared with-waiting-case
  local dir=$1 shared=$2 cases="passes fails"
  mkdir -p "$dir"
  [ "$3" = yes ] && cases+=" waits"
  {
    echo "add_test(start bash $wine_server start $prefix $shared 2)"
    echo "set_tests_properties(start PROPERTIES FIXTURES_SETUP w)"
    echo "add_test(passes $wine_sh $prefix $case_exe)"
    echo "add_test(fails $wine_sh $prefix $case_exe fail)"
    [ "$3" = yes ] && echo "add_test(waits $wine_sh $prefix $case_exe wait $dir/note)"
    echo "set_tests_properties($cases PROPERTIES FIXTURES_REQUIRED w ENVIRONMENT KELVANE_WINE_SHARED=$shared)"
    echo "add_test(stop bash $wine_server stop $shared)"
    echo "set_tests_properties(stop PROPERTIES FIXTURES_CLEANUP w)"
  } >"$dir/CTestTestfile.cmake"
}

expect_gone() { # what shared
  local i left
  for ((i = 0; i < 200; i++)); do
    left=$(of_prefix "$2")
    [ -z "$left" ] && break
    sleep 0.05
  done
  if [ -n "$left" ]; then
    said=$(ps -o pid=,args= -p "${left//$'\n'/,}")
    xargs kill -KILL <<<"$left" 2>/dev/null
    fail "$1: left running in $2: $said"
  fi
  [ ! -e "$2" ] || [ "$1" != "a failed case" ] || fail "$1: the shared prefix $2 is still there"
}

# A failed case: ctest fails, the cleanup stops the server.
shared=$work/failed.shared
write_project "$work/failed" "$shared" no
status=0
(cd "$work/failed" && ctest -j2 --output-on-failure) >"$work/failed.log" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "a failed case: ctest passed: $(cat "$work/failed.log")"
for want in "start .*Passed" "passes .*Passed" "fails .*Failed" "stop .*Passed"; do
  grep -qE "Test +#[0-9]+: $want" "$work/failed.log" || fail "a failed case: no '$want' in: $(cat "$work/failed.log")"
done
expect_gone "a failed case" "$shared"
echo "ok: a failed case: the shared server stopped with the run"

# An interrupted run: Ctrl-C while a case runs in the shared prefix. ctest runs no
# cleanup then; the watcher stops the server once ctest has ended.
shared=$work/interrupted.shared
write_project "$work/interrupted" "$shared" yes
# A session of its own, so that the Ctrl-C goes to its whole group, as a terminal's does.
(cd "$work/interrupted" && exec setsid env --default-signal=INT ctest -j3 --output-on-failure) \
  >"$work/interrupted.log" 2>&1 &
runner=$!
poll() { # seconds command...
  local i limit=$1
  shift
  for ((i = 0; i < limit * 20; i++)); do "$@" && return 0; sleep 0.05; done
  return 1
}
poll 120 test -s "$work/interrupted/note" || fail "an interrupted run: the waiting case did not start: $(cat "$work/interrupted.log")"
servers=$(for pid in $(of_prefix "$shared"); do [[ $(cat "/proc/$pid/comm" 2>/dev/null) == wineserver* ]] && echo "$pid"; done)
[ "$(wc -w <<<"$servers")" -eq 2 ] || fail "an interrupted run: not one server for each of the two desktops: '$servers'"
displays=$(for pid in $(of_prefix "$shared"); do [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ] && echo "$pid"; done)
[ "$(wc -w <<<"$displays")" -eq 2 ] || fail "an interrupted run: not one display for each of the two desktops: '$displays'"
kill -INT -- "-$runner" 2>/dev/null || kill -INT "$runner"
# Ended: gone, or a zombie waiting to be collected.
ctest_ended() { ! ps -o stat= -p "$runner" | grep -qv '^ *Z'; }
poll 30 ctest_ended || { kill -KILL -- "-$runner"; fail "an interrupted run: ctest did not end"; }
wait "$runner"
expect_gone "an interrupted run" "$shared"
echo "ok: an interrupted run: the shared server and the waiting case stopped"
echo "shared wine desktops: stopped after a failed case and after an interruption"

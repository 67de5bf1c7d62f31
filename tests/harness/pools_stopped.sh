#!/usr/bin/env bash
# The displays that a run's cases share (tests/display_pool.sh), and the Wine desktops on
# them, are stopped at the end of the run, also when a case failed and when ctest is
# interrupted: no X server, Wine server or program of theirs is left. Each case runs a
# small ctest project (a hand-written test file, the real display_pool.sh and the real
# launcher, two displays) and then looks for any process whose environment names a
# desktop's prefix or whose output goes to a log in the pool (its X servers).
#   pools_stopped.sh displays                    the Linux cases' pool, with-xvfb.sh
#   pools_stopped.sh wine wine.sh PREFIX case.exe  the Wine desktops, wine.sh and a small
#                                                Windows program that ends as told
set -u
here=$(cd "$(dirname "$0")" && pwd)
pool_sh=$here/../display_pool.sh
source "$here/../../tools/lib/session.sh"
work=$session_tmp
case ${1:-} in
  displays)
    [ $# -eq 1 ] || { echo "usage: pools_stopped.sh displays" >&2; exit 2; }
    kind=displays pool_env=KELVANE_DISPLAY_POOL start_options=""
    launch="$here/../with-xvfb.sh"
    passes="$launch xdpyinfo" fails="$launch false"
    waits() { echo "$launch bash -c \"echo running >$1; exec sleep 600\""; }
    ;;
  wine)
    [ $# -eq 4 ] || { echo "usage: pools_stopped.sh wine wine.sh PREFIX case.exe" >&2; exit 2; }
    kind="Wine desktops" pool_env=KELVANE_WINE_SHARED start_options="--wine $3"
    launch="$2 $3 $4"
    passes=$launch fails="$launch fail"
    waits() { echo "$launch wait $1"; }
    ;;
  *) echo "usage: pools_stopped.sh displays | wine wine.sh PREFIX case.exe" >&2; exit 2 ;;
esac

# The processes of the pool SHARED: Wine servers and programs, whose environment names a
# prefix in it, the cases, whose environment names the pool, and X servers, whose output
# goes to a log in it.
of_pool() { # shared
  local pid
  {
    grep -lszE "^(WINEPREFIX=$1/|KELVANE_DISPLAY_POOL=$1\$|KELVANE_WINE_SHARED=$1\$)" /proc/[0-9]*/environ
    find /proc/[0-9]*/fd -maxdepth 1 -name 1 -lname "$1/*" 2>/dev/null
  } | cut -d/ -f3 | sort -u | while read -r pid; do
    [ "$pid" != $$ ] && [ "$(ps -o stat= -p "$pid" | cut -c1)" != Z ] && echo "$pid"
  done
  return 0
}

# A ctest project: the fixture, a case that passes, one that fails, and, for the
# interrupted run, one that waits.
# The displays are started by the first case, as in the real run; the Wine desktops by
# the fixture.
write_project() { # dir shared with-waiting-case
  local dir=$1 shared=$2 cases="passes fails"
  mkdir -p "$dir"
  [ "$3" = yes ] && cases+=" waits"
  {
    if [ "$kind" != displays ]; then
      echo "add_test(start bash $pool_sh start $shared 2 $start_options)"
      echo "set_tests_properties(start PROPERTIES FIXTURES_SETUP w)"
    fi
    echo "add_test(passes $passes)"
    echo "add_test(fails $fails)"
    [ "$3" = yes ] && echo "add_test(waits $(waits "$dir/note"))"
    echo "set_tests_properties($cases PROPERTIES FIXTURES_REQUIRED w ENVIRONMENT $pool_env=$shared)"
  } >"$dir/CTestTestfile.cmake"
}

expect_gone() { # what shared
  local i left
  # The watcher stops the pool within a second or two of ctest's end; Wine's servers
  # take a few more to go.
  for ((i = 0; i < 200; i++)); do
    left=$(of_pool "$2")
    [ -z "$left" ] && [ ! -e "$2" ] && break
    sleep 0.1
  done
  if [ -n "$left" ]; then
    said=$(ps -o pid=,args= -p "${left//$'\n'/,}")
    xargs kill -KILL <<<"$left" 2>/dev/null
    fail "$1: left running in $2: $said"
  fi
  [ ! -e "$2" ] || fail "$1: the pool $2 is still there"
}

# A failed case: ctest fails, and once it has ended the pool stops.
shared=$work/failed.shared
write_project "$work/failed" "$shared" no
status=0
(cd "$work/failed" && KELVANE_TEST_JOBS=2 ctest -j2 --output-on-failure) >"$work/failed.log" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "a failed case: ctest passed: $(cat "$work/failed.log")"
wants=("passes .*Passed" "fails .*Failed")
[ "$kind" = displays ] || wants+=("start .*Passed")
for want in "${wants[@]}"; do
  grep -qE "Test +#[0-9]+: $want" "$work/failed.log" || fail "a failed case: no '$want' in: $(cat "$work/failed.log")"
done
expect_gone "a failed case" "$shared"
echo "ok: a failed case: the $kind stopped with the run"

# An interrupted run: Ctrl-C while a case runs in the pool. ctest runs no cleanup then;
# the watcher stops the pool once ctest has ended.
shared=$work/interrupted.shared
write_project "$work/interrupted" "$shared" yes
# A session of its own, so that the Ctrl-C goes to its whole group, as a terminal's does.
(cd "$work/interrupted" && KELVANE_TEST_JOBS=2 exec setsid env --default-signal=INT ctest -j3 --output-on-failure) \
  >"$work/interrupted.log" 2>&1 &
runner=$!
poll() { # seconds command...
  local i limit=$1
  shift
  for ((i = 0; i < limit * 20; i++)); do "$@" && return 0; sleep 0.05; done
  return 1
}
poll 120 test -s "$work/interrupted/note" || fail "an interrupted run: the waiting case did not start: $(cat "$work/interrupted.log")"
servers=$(for pid in $(of_pool "$shared"); do [[ $(cat "/proc/$pid/comm" 2>/dev/null) == wineserver* ]] && echo "$pid"; done)
if [ "$kind" != displays ]; then
  [ "$(wc -w <<<"$servers")" -eq 2 ] || fail "an interrupted run: not one server for each of the two desktops: '$servers'"
fi
displays=$(for pid in $(of_pool "$shared"); do [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ] && echo "$pid"; done)
[ "$(wc -w <<<"$displays")" -eq 2 ] || fail "an interrupted run: not one display for each of the two members of the pool: '$displays'"
kill -INT -- "-$runner" 2>/dev/null || kill -INT "$runner"
# Ended: gone, or a zombie waiting to be collected.
ctest_ended() { ! ps -o stat= -p "$runner" | grep -qv '^ *Z'; }
poll 30 ctest_ended || { kill -KILL -- "-$runner"; fail "an interrupted run: ctest did not end"; }
wait "$runner"
expect_gone "an interrupted run" "$shared"
echo "ok: an interrupted run: the $kind and the waiting case stopped"

# One case at a time on a display: four cases at once in a pool of one take turns.
if [ "$kind" = displays ]; then
  dir=$work/turns shared=$work/turns.shared
  mkdir -p "$dir"
  {
    echo "add_test(start bash $pool_sh start $shared 1)"
    echo "set_tests_properties(start PROPERTIES FIXTURES_SETUP w)"
    for n in 1 2 3 4; do
      echo "add_test(case$n $launch bash -c \"echo \$DISPLAY in >>$dir/turns; sleep 0.2; echo \$DISPLAY out >>$dir/turns\")"
    done
    echo "set_tests_properties(case1 case2 case3 case4 PROPERTIES FIXTURES_REQUIRED w ENVIRONMENT $pool_env=$shared)"
  } >"$dir/CTestTestfile.cmake"
  (cd "$dir" && ctest -j4 --output-on-failure) >"$dir.log" 2>&1 || fail "cases in turn: ctest failed: $(cat "$dir.log")"
  turns=$(awk '{ print $2 }' "$dir/turns" | paste -sd' ')
  [ "$turns" = "in out in out in out in out" ] || fail "cases in turn: they met on one display: $(cat "$dir/turns")"
  [ "$(awk '{ print $1 }' "$dir/turns" | sort -u | wc -l)" -eq 1 ] || fail "cases in turn: not all on the pool's display: $(cat "$dir/turns")"
  expect_gone "cases in turn" "$shared"
  echo "ok: cases in turn: four at once on a pool of one display took turns"
fi
echo "pools stopped: the $kind, after a failed case and after an interruption"

#!/usr/bin/env bash
# Listing a test binary's cases through tests/with-xvfb.sh (as ctest's discovery does)
# starts no X server and opens no display pool: the listing runs as it is, without a
# DISPLAY. Running a case through it still gets a display.
set -u
here=$(dirname "$0")
source "$here/../../tools/lib/session.sh"
pool=$session_tmp/displays
export KELVANE_DISPLAY_POOL=$pool
unset DISPLAY

# shellcheck disable=SC2016 # expanded by the inner shell
said=$(bash "$here/../with-xvfb.sh" sh -c 'echo "display: ${DISPLAY:-none}; asked: $0"' --gtest_list_tests 2>&1) ||
  fail "the listing failed through with-xvfb.sh: $said"
[ "$said" = "display: none; asked: --gtest_list_tests" ] || fail "the listing ran with a display or not as asked: $said"
if [ -e "$pool" ] || [ -e "$pool.start.lock" ]; then fail "the listing opened the display pool $pool"; fi
echo "ok: a listing gets no display and opens no pool"

# The control: the same launcher gives a case a display of the pool.
unset KELVANE_DISPLAY_POOL
# shellcheck disable=SC2016 # expanded by the inner shell
said=$(bash "$here/../with-xvfb.sh" sh -c 'echo "display: ${DISPLAY:-none}"' 2>&1) ||
  fail "a case failed through with-xvfb.sh: $said"
[[ $said =~ ^display:\ :[0-9]+$ ]] || fail "a case ran without a display: $said"
echo "ok: a case still gets a display ($said)"

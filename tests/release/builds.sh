#!/usr/bin/env bash
# Two releases of the commit under test, as two people would make them: in two clones in
# different folders, with different umasks, locales and time zones, both at once (each
# step of one ends at other seconds than the other's, and the time zone 14 hours ahead of
# UTC puts the other on another day). The tests of the release label compare and check
# what they made.
# Usage: builds.sh OUTPUT-FOLDER   (OUTPUT/a/kelvane and OUTPUT/b/elsewhere/deeper/kelvane)
source "$(dirname "$0")/lib.sh"
[ $# -eq 1 ] || fail "usage: builds.sh OUTPUT-FOLDER"
out=$1
rm -rf "$out"
mkdir -p "$out" || fail "cannot make $out"
clone_head "$out/a/kelvane"
clone_head "$out/b/elsewhere/deeper/kelvane"

release() { # clone umask TZ locale
  (cd "$1" && umask "$2" && TZ=$3 LC_ALL=$4 exec tools/release.sh) >"$1.log" 2>&1
}
expect_released() { # clone status
  [ "$2" -eq 0 ] || fail "tools/release.sh in $1 ended with status $2: $(tail -n 5 "$1.log")"
  [ -f "$1/build-release/SHA256SUMS" ] || fail "tools/release.sh in $1 made no build-release/SHA256SUMS"
}
a=$out/a/kelvane
b=$out/b/elsewhere/deeper/kelvane
release "$a" 022 UTC C &
job_a=$!
release "$b" 002 Pacific/Kiritimati C.UTF-8 &
job_b=$!
# shellcheck disable=SC2317 # run by the trap
stop_releases() {
  [ -z "$job_a" ] || kill "$job_a" 2>/dev/null
  [ -z "$job_b" ] || kill "$job_b" 2>/dev/null
}
trap stop_releases EXIT
status_a=0
wait "$job_a" || status_a=$?
job_a=""
status_b=0
wait "$job_b" || status_b=$?
job_b=""
expect_released "$a" "$status_a"
expect_released "$b" "$status_b"
echo "builds: two releases in $out"

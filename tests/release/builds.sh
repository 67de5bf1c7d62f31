#!/usr/bin/env bash
# Two releases of the commit under test, as two people would make them: in two clones in
# different folders, one after the other, with different umasks, locales and time zones.
# The tests of the release label compare and check what they made.
# Usage: builds.sh OUTPUT-FOLDER   (OUTPUT/a/kelvane and OUTPUT/b/elsewhere/deeper/kelvane)
source "$(dirname "$0")/lib.sh"
[ $# -eq 1 ] || fail "usage: builds.sh OUTPUT-FOLDER"
out=$1
rm -rf "$out"
mkdir -p "$out" || fail "cannot make $out"
clone_head "$out/a/kelvane"
clone_head "$out/b/elsewhere/deeper/kelvane"

release() { # clone umask TZ locale
  local clone=$1 status=0
  (cd "$clone" && umask "$2" && TZ=$3 LC_ALL=$4 tools/release.sh) >"$clone.log" 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "tools/release.sh in $clone ended with status $status: $(tail -n 5 "$clone.log")"
  [ -f "$clone/build-release/SHA256SUMS" ] || fail "tools/release.sh in $clone made no build-release/SHA256SUMS"
}
release "$out/a/kelvane" 022 UTC C
release "$out/b/elsewhere/deeper/kelvane" 002 Pacific/Kiritimati C.UTF-8
echo "builds: two releases in $out"

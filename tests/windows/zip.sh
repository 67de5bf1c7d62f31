#!/usr/bin/env bash
# The zip a Windows user downloads: the program, its README.txt and the licence at its top,
# and the program in it is the very kelvane.exe that the other tests ran.
# Usage: zip.sh kelvane-VERSION-win64.zip kelvane.exe
set -u
zip=$1
exe=$2
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

[ -f "$zip" ] || fail "no $zip: tools/build-windows.sh packs it"
listing=$(unzip -Z1 "$zip") || fail "unzip could not read $zip"
names=$(sort <<<"$listing" | tr '\n' ' ')
[ "$names" = "LICENSE README.txt kelvane.exe " ] || fail "$zip holds: $names"
unzip -tq "$zip" >/dev/null || fail "$zip does not test clean"

root=$(dirname "$0")/../..
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
unzip -q "$zip" -d "$scratch" || fail "unzip could not extract $zip"
cmp "$scratch/kelvane.exe" "$exe" || fail "the kelvane.exe in $zip is not the one built and tested"
[ "$(head -n 1 "$scratch/README.txt")" = $'kelvane 1.0.0\r' ] || fail "README.txt in $zip is not the page for Windows users"
! grep -qv $'\r$' "$scratch/README.txt" || fail "README.txt in $zip has lines without Windows line ends"
cmp "$scratch/LICENSE" "$root/LICENSE" || fail "LICENSE in $zip differs from the repository's"
echo "zip: ok"

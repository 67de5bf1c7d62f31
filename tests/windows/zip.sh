#!/usr/bin/env bash
# The zip a Windows user downloads: the program, its README.txt, the licence and the
# notices of what the program links at its top; the program in it is the very kelvane.exe
# that the other tests ran, the notices the very ones the notices check read, and the
# README names them.
# Usage: zip.sh kelvane-VERSION-win64.zip kelvane.exe NOTICES.txt VERSION
set -u
[ $# -eq 4 ] || { echo "usage: zip.sh kelvane-VERSION-win64.zip kelvane.exe NOTICES.txt VERSION" >&2; exit 2; }
zip=$1
exe=$2
notices=$3
version=$4
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

[ -f "$zip" ] || fail "no $zip: tools/build-windows.sh packs it"
listing=$(unzip -Z1 "$zip") || fail "unzip could not read $zip"
names=$(sort <<<"$listing" | tr '\n' ' ')
[ "$names" = "LICENSE NOTICES.txt README.txt kelvane.exe " ] || fail "$zip holds: $names"
unzip -tq "$zip" >/dev/null || fail "$zip does not test clean"

root=$(dirname "$0")/../..
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
unzip -q "$zip" -d "$scratch" || fail "unzip could not extract $zip"
cmp "$scratch/kelvane.exe" "$exe" || fail "the kelvane.exe in $zip is not the one built and tested"
[ "$(head -n 1 "$scratch/README.txt")" = "kelvane $version"$'\r' ] || fail "README.txt in $zip is not the page for Windows users of kelvane $version"
for text in README.txt NOTICES.txt; do
  ! grep -qv $'\r$' "$scratch/$text" || fail "$text in $zip has lines without Windows line ends"
done
# What the page must tell: where the notices are, and how to get past the warning an
# unsigned download meets.
for words in 'NOTICES.txt' 'Windows protected your PC' 'Unknown publisher' 'More info' 'Run anyway' 'SHA256SUMS'; do
  grep -qF "$words" "$scratch/README.txt" || fail "README.txt in $zip does not say '$words'"
done
cmp "$scratch/NOTICES.txt" "$notices" || fail "NOTICES.txt in $zip is not the one the notices check read"
cmp "$scratch/LICENSE" "$root/LICENSE" || fail "LICENSE in $zip differs from the repository's"
echo "zip: ok"

#!/usr/bin/env bash
# The comparison is not blind: a copy of a real release with a build time planted in
# the source tarball's gzip header (with the name of the file it was made from), and
# another with the zip's member times moved by a day, each fail it, with diffoscope's
# account of the difference in the message.
# Usage: planted.sh BUILDS-FOLDER
source "$(dirname "$0")/lib.sh"
[ $# -eq 1 ] || fail "usage: planted.sh BUILDS-FOLDER"
here=$(dirname "$0")
a=$1/a/kelvane/build-release
[ -f "$a/SHA256SUMS" ] || fail "no release in $a (builds.sh makes it)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

expect_caught() { # case file pattern-in-diffoscope's-output
  local status=0
  "$here/compare.sh" "$a" "$scratch/$1" >"$scratch/$1.out" 2>&1 || status=$?
  [ "$status" -ne 0 ] || fail "$1: the comparison passed"
  grep -q "FAIL: the releases differ in: $2\$" "$scratch/$1.out" || fail "$1: not reported as a difference in $2: $(cat "$scratch/$1.out")"
  grep -q "$3" "$scratch/$1.out" || fail "$1: diffoscope's output does not show '$3': $(head -n 40 "$scratch/$1.out")"
}

tarball=kelvane-$version.tar.gz
cp -r "$a" "$scratch/stamp"
# gzip without -n keeps the name and the time of the file it compressed.
gunzip -c "$a/$tarball" >"$scratch/planted-name.tar" || fail "gunzip cannot read $a/$tarball"
gzip -9 -c "$scratch/planted-name.tar" >"$scratch/stamp/$tarball" || fail "gzip failed"
expect_caught stamp "$tarball" "planted-name.tar"

zip=kelvane-$version-win64.zip
cp -r "$a" "$scratch/zip-time"
epoch=$(git -C "$1/a/kelvane" log -1 --format=%ct) || fail "git cannot read the commit's time"
strip-nondeterminism -t zip -T $((epoch + 86400)) "$scratch/zip-time/$zip" || fail "strip-nondeterminism failed on the zip"
expect_caught zip-time "$zip" "kelvane.exe"
echo "planted: both caught"

#!/usr/bin/env bash
# A download that is not what was released fails `sha256sum -c SHA256SUMS`, naming the
# file: one byte changed in the installer, and a file cut short.
# Usage: sha256sums.sh BUILDS-FOLDER
source "$(dirname "$0")/lib.sh"
[ $# -eq 1 ] || fail "usage: sha256sums.sh BUILDS-FOLDER"
a=$1/a/kelvane/build-release
[ -f "$a/SHA256SUMS" ] || fail "no release in $a (builds.sh makes it)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

setup=kelvane-$version-win64-setup.exe
deb=kelvane_${version}_amd64.deb
while read -r name file change; do
  cp -r "$a" "$scratch/$name"
  case $change in
    byte) printf '\x5a' | dd of="$scratch/$name/$file" bs=1 seek=1000 conv=notrunc status=none ;;
    short) truncate -s -1 "$scratch/$name/$file" ;;
  esac || fail "$name: could not change $file"
  cmp -s "$a/$file" "$scratch/$name/$file" && fail "$name: $file is unchanged"
  status=0
  (cd "$scratch/$name" && sha256sum -c SHA256SUMS) >"$scratch/$name.out" 2>&1 || status=$?
  [ "$status" -ne 0 ] || fail "$name: sha256sum -c passed: $(cat "$scratch/$name.out")"
  grep -qx "$file: FAILED" "$scratch/$name.out" || fail "$name: $file is not named as failed: $(cat "$scratch/$name.out")"
  [ "$(grep -c ': OK$' "$scratch/$name.out")" -eq $((${#release_files[@]} - 2)) ] ||
    fail "$name: the others do not check out: $(cat "$scratch/$name.out")"
done <<CASES
installer-byte $setup byte
package-short $deb short
CASES
echo "sha256sums: ok"

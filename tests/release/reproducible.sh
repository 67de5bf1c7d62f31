#!/usr/bin/env bash
# The two releases builds.sh made are the same bytes, each folder's SHA256SUMS checks out
# there, and the packages built under umask 002 are as Debian wants them: every folder
# 0755, every file 0644 or 0755, nothing for lintian to say.
# Usage: reproducible.sh BUILDS-FOLDER
source "$(dirname "$0")/lib.sh"
[ $# -eq 1 ] || fail "usage: reproducible.sh BUILDS-FOLDER"
here=$(dirname "$0")
a=$1/a/kelvane/build-release
b=$1/b/elsewhere/deeper/kelvane/build-release

"$here/compare.sh" "$a" "$b" || exit 1
for folder in "$a" "$b"; do
  (cd "$folder" && sha256sum --strict -c SHA256SUMS) >"$1/sums.log" 2>&1 ||
    fail "sha256sum -c SHA256SUMS fails in $folder: $(cat "$1/sums.log")"
  files=$((${#release_files[@]} - 1))
  [ "$(grep -c ': OK$' "$1/sums.log")" -eq "$files" ] || fail "SHA256SUMS in $folder does not cover the $files files: $(cat "$1/sums.log")"
done

command -v lintian >/dev/null || fail "lintian is not installed (tools/deps.sh test)"
for deb in "$b"/kelvane_"${version}"_{amd64,arm64}.deb; do
  listing=$(dpkg-deb -c "$deb") || fail "dpkg-deb cannot list $deb"
  odd=$(awk '$1 !~ /^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x)$/' <<<"$listing")
  [ -z "$odd" ] || fail "members of $deb, built under umask 002, have modes Debian does not want: $odd"
  members=$(ar tv "$deb") || fail "ar cannot list $deb"
  odd=$(awk '$1 != "rw-r--r--"' <<<"$members")
  [ -z "$odd" ] || fail "the own members of $deb have modes that follow the umask: $odd"
  status=0
  lintian --pedantic --display-info "$deb" >"$1/lintian.out" 2>"$1/lintian.err" || status=$?
  [ ! -s "$1/lintian.out" ] || fail "lintian reports on $deb, built under umask 002: $(cat "$1/lintian.out")"
  [ "$status" -eq 0 ] || fail "lintian failed on $deb with status $status: $(cat "$1/lintian.err")"
done
echo "reproducible: ok"

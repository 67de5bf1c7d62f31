#!/usr/bin/env bash
# The two releases builds.sh made are the same bytes, each folder's SHA256SUMS checks out
# there, and the package built under umask 002 is as Debian wants it: every folder 0755,
# every file 0644 or 0755, nothing for lintian to say.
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
  [ "$(grep -c ': OK$' "$1/sums.log")" -eq 4 ] || fail "SHA256SUMS in $folder does not cover the four files: $(cat "$1/sums.log")"
done

deb=$b/kelvane_${version}_amd64.deb
listing=$(dpkg-deb -c "$deb") || fail "dpkg-deb cannot list $deb"
odd=$(awk '$1 !~ /^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x)$/' <<<"$listing")
[ -z "$odd" ] || fail "members of the package built under umask 002 have modes Debian does not want: $odd"
members=$(ar tv "$deb") || fail "ar cannot list $deb"
odd=$(awk '$1 != "rw-r--r--"' <<<"$members")
[ -z "$odd" ] || fail "the package's own members have modes that follow the umask: $odd"
command -v lintian >/dev/null || fail "lintian is not installed (tools/deps.sh test)"
status=0
lintian --pedantic --display-info "$deb" >"$1/lintian.out" 2>"$1/lintian.err" || status=$?
[ ! -s "$1/lintian.out" ] || fail "lintian reports on the package built under umask 002: $(cat "$1/lintian.out")"
[ "$status" -eq 0 ] || fail "lintian failed with status $status: $(cat "$1/lintian.err")"
echo "reproducible: ok"

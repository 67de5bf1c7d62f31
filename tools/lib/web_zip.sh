#!/usr/bin/env bash
# Packs the page a web tree built (its page/ folder) into the web release's zip: one
# folder, kelvane-VERSION-web/, with the page, its script and style, the module and its
# JavaScript, the icon, the licence and the notices of the freeglut and GLU code compiled
# into the module. Every path in the page is relative, so the folder works from any
# folder of any static web server. With SOURCE_DATE_EPOCH set (as tools/release.sh sets
# it) the zip is the same bytes wherever and whenever it is made: every member has that
# time, the same modes (0644, folders 0755) and the same order, and no owner.
#
# Usage: tools/lib/web_zip.sh BUILD-FOLDER SOURCE-FOLDER ZIP
set -u
fail() {
  echo "web_zip: $*" >&2
  exit 1
}
[ $# -eq 3 ] || fail "usage: tools/lib/web_zip.sh BUILD-FOLDER SOURCE-FOLDER ZIP"
build=$1 source=$2 zip=$(realpath -m "$3")
for tool in zip strip-nondeterminism; do
  command -v "$tool" >/dev/null || fail "no $tool; install it (tools/deps.sh web)"
done
version=$(sed -n 's/^project(kelvane VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
[ -n "$version" ] || fail "could not read the version from $source/CMakeLists.txt"
name=kelvane-$version-web
page=(index.html kelvane-page.js kelvane-page.css kelvane.js kelvane.wasm kelvane.svg)
notices=$source/web/shapes/NOTICES.txt

stage=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-web-zip.XXXXXX") || fail "could not make a temporary folder"
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$name" || fail "could not make the staging folder"
for file in "${page[@]}"; do
  [ -f "$build/page/$file" ] || fail "the web tree $build has no page/$file; build it first"
  cp "$build/page/$file" "$stage/$name/" || fail "could not copy page/$file"
done
[ -f "$notices" ] || fail "no notices file $notices"
cp "$source/LICENSE" "$stage/$name/LICENSE.txt" || fail "could not copy the licence"
cp "$notices" "$stage/$name/NOTICES.txt" || fail "could not copy the notices"

chmod 0755 "$stage/$name" || fail "could not set the folder's mode"
chmod 0644 "$stage/$name"/* || fail "could not set the files' modes"
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  touch -h -d "@$SOURCE_DATE_EPOCH" "$stage/$name" "$stage/$name"/* || fail "could not set the members' times"
fi
rm -f "$zip"
# -X: no owner or other extra fields; the members in one fixed order, the folder first.
(cd "$stage" && find "$name" -print | LC_ALL=C sort | TZ=UTC zip -X -q -9 -@ "$zip") ||
  fail "zip could not pack $zip"
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  strip-nondeterminism -t zip -T "$SOURCE_DATE_EPOCH" "$zip" >/dev/null || fail "could not fix the times in $zip"
fi
echo "web_zip: $zip"

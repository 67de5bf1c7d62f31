#!/usr/bin/env bash
# What software centres and menus read from `cmake --install BUILD --prefix P`: the icon
# as SVG and as bitmaps of the right sizes, a desktop entry naming that icon, AppStream
# metadata that validates and matches the entry, and the copyright with the licence.
# Usage: desktop_metadata.sh BUILD-DIR
source "$(dirname "$0")/lib.sh"
build=$1
prefix="$scratch/prefix"
readonly ID=org.kelvane.Kelvane

for tool in appstreamcli desktop-file-validate identify xmllint; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (tools/deps.sh test)"
done
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$scratch/install.log")"
desktop="$prefix/share/applications/$ID.desktop"
metainfo="$prefix/share/metainfo/$ID.metainfo.xml"
icons="$prefix/share/icons/hicolor"

# The bitmaps are drawn from the SVG, so each must be square at its size and hold the
# picture (the black ground, the box's edges and the coloured bodies: many colours).
for size in 48 64 128 256; do
  png="$icons/${size}x${size}/apps/$ID.png"
  [ -f "$png" ] || fail "no $size pixel icon at $png"
  facts=$(identify -format '%m %w %h %k' "$png" 2>&1) || fail "identify cannot read $png: $facts"
  read -r format width height colours <<<"$facts"
  [ "$format $width $height" = "PNG $size $size" ] ||
    fail "the $size pixel icon is '$format $width x $height'"
  [[ "$colours" =~ ^[0-9]+$ ]] || fail "identify gave no colour count for $png: $facts"
  [ "$colours" -ge 50 ] || fail "the $size pixel icon holds only $colours colours"
done
svg="$icons/scalable/apps/$ID.svg"
[ -f "$svg" ] || fail "no scalable icon at $svg"
report=$(xmllint --noout "$svg" 2>&1) || fail "the scalable icon is not well-formed XML: $report"

report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate has remarks: $report"
grep -qx "Icon=$ID" "$desktop" || fail "the desktop entry does not name the icon $ID"
grep -qx 'Exec=kelvane' "$desktop" || fail "the desktop entry does not start plain kelvane"

# appstreamcli lists each finding as "X: component:line: tag" and ends with status 0
# when the metadata validates (3: validation failed); the only finding allowed is its
# pedantic hint against capitals in the id, which the chosen reverse-DNS id has.
expect_appstream_valid() { # appstreamcli arguments...
  local output status findings
  output=$(appstreamcli "$@" 2>&1)
  status=$?
  [ "$status" -ne 3 ] || fail "appstreamcli $*: validation failed: $output"
  [ "$status" -eq 0 ] || fail "appstreamcli $* failed (status $status): $output"
  grep -q 'Validation was successful' <<<"$output" || fail "appstreamcli $* said nothing readable: $output"
  findings=$(grep -E '^ *[EWIP]: ' <<<"$output" | grep -vE "^ *P: $ID:[0-9]+: cid-contains-uppercase-letter")
  [ -z "$findings" ] || fail "appstreamcli $* reports: $findings"
}
expect_appstream_valid validate --pedantic --no-net "$metainfo"
expect_appstream_valid validate-tree --pedantic --no-net "$prefix"

xpath() { xmllint --xpath "$1" "$metainfo" 2>/dev/null; }
# what | XPath | expected value
metadata=(
  "id|string(/component/id)|$ID"
  "type|string(/component/@type)|desktop-application"
  "launchable|string(/component/launchable[@type='desktop-id'])|$ID.desktop"
  "metadata licence|string(/component/metadata_license)|MIT"
  "project licence|string(/component/project_license)|MIT"
  "content rating|string(/component/content_rating/@type)|oars-1.1"
  "binary|string(/component/provides/binary)|kelvane"
  "keys listed|count(/component/description/ul/li/code)|7"
)
for row in "${metadata[@]}"; do
  IFS='|' read -r what path want <<<"$row"
  got=$(xpath "$path")
  [ "$got" = "$want" ] || fail "metainfo $what: '$got', expected '$want'"
done
# The menu and the software centre file the program in the same places.
categories=$(xpath '/component/categories/category/text()' | tr '\n' ';')
grep -qx "Categories=$categories" "$desktop" ||
  fail "metainfo categories '$categories' differ from the desktop entry's"
keywords=$(xpath '/component/keywords/keyword/text()' | tr '\n' ';')
grep -qx "Keywords=$keywords" "$desktop" ||
  fail "metainfo keywords '$keywords' differ from the desktop entry's"
# The Debian changelog as written (versions.py holds its releases to the metadata's).
changelog=$(gzip -dc "$prefix/share/doc/kelvane/changelog.gz") || fail "changelog.gz does not unpack"
[ "$changelog" = "$(cat "$REPO/dist/changelog")" ] || fail "the installed changelog is not dist/changelog"

# The copyright file is in Debian's machine-readable form and carries LICENSE word for
# word (each line indented by one space, empty lines written as " .").
copyright="$prefix/share/doc/kelvane/copyright"
[ -f "$copyright" ] || fail "no copyright file in share/doc/kelvane"
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
grep -qx 'Copyright: 2026 The kelvane developers' "$copyright" || fail "the copyright file names no holder"
# The licence text is the paragraph of its own that starts with "License: Expat".
licence=$(awk 'text { print } /^License: Expat$/ && last == "" { text = 1 } { last = $0 }' \
  "$copyright" | sed -E 's/^ //; s/^\.$//')
[ "$licence" = "$(cat "$REPO/LICENSE")" ] || fail "the copyright file's licence text differs from LICENSE"
echo "desktop metadata: icons, desktop entry, AppStream metadata and copyright in place and valid"

#!/usr/bin/env bash
# Two release folders hold the same files, byte for byte. Where a file differs, what
# diffoscope says about it is the failure message.
# Usage: compare.sh FOLDER-A FOLDER-B
source "$(dirname "$0")/lib.sh"
[ $# -eq 2 ] || fail "usage: compare.sh FOLDER-A FOLDER-B"
a=$1
b=$2
for folder in "$a" "$b"; do
  [ -d "$folder" ] || fail "no release folder $folder"
done
[ "$(release_listing "$a")" = "$(release_listing "$b")" ] ||
  fail "the releases hold different files: $a: $(release_listing "$a"); $b: $(release_listing "$b")"
expected=$(printf '%s\n' "${release_files[@]}" | LC_ALL=C sort | tr '\n' ' ')
[ "$(release_listing "$a")" = "$expected" ] || fail "$a holds $(release_listing "$a"), not $expected"
command -v diffoscope >/dev/null || fail "diffoscope is not installed (tools/deps.sh release)"

differ=()
while read -r name; do
  cmp -s "$a/$name" "$b/$name" || differ+=("$name")
done < <(cd "$a" && find . -type f -printf '%P\n' | LC_ALL=C sort)
[ ${#differ[@]} -eq 0 ] && { echo "compare: the same bytes"; exit 0; }

report=$(mktemp)
trap 'rm -f "$report"' EXIT
for name in "${differ[@]}"; do
  echo "== $name differs:"
  status=0
  timeout 240 diffoscope --no-progress --text - "$a/$name" "$b/$name" >"$report" 2>&1 || status=$?
  head -n 200 "$report"
  # Status 1 is diffoscope's "they differ", what it was called for.
  [ "$status" -eq 1 ] || echo "(diffoscope ended with status $status, not 1: it could not compare them)"
done >&2
fail "the releases differ in: ${differ[*]}"

#!/usr/bin/env bash
# Where the work of a steady-state frame goes: the instructions executed in our own code
# (functions whose source file is under src/) against everything else (Mesa and the code
# its LLVM back end generates, GLU, freeglut, the C and C++ runtimes), counted by
# callgrind. Instruction counts, unlike timings, repeat from run to run.
#
# Usage: bench/profile_share.sh [bodies [frames [warm-up frames]]]   (35 20 120)
# Builds frame_profile optimised, with debug information, in build-profile (or in
# $PROFILE_BUILD_DIR), and runs it under callgrind on a private Xvfb display. Only the
# measured frames are instrumented, in all threads.
set -u
repo=$(cd "$(dirname "$0")/.." && pwd)
bodies=${1:-35}
frames=${2:-20}
warmup=${3:-120}
dir=${PROFILE_BUILD_DIR:-$repo/build-profile}

for tool in valgrind callgrind_annotate; do
  command -v "$tool" >/dev/null || { echo "profile_share: $tool is missing (apt-get install valgrind)" >&2; exit 1; }
done
mkdir -p "$dir"
if ! { cmake -S "$repo" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g -DKELVANE_TESTS=OFF -DKELVANE_BENCHMARKS=ON &&
       cmake --build "$dir" --target frame_profile -j "$(nproc)"; } >"$dir/profile-build.log" 2>&1; then
  cat "$dir/profile-build.log" >&2
  exit 1
fi

out=$(mktemp -d)
[ -n "${PROFILE_KEEP:-}" ] && echo "profile kept in $out" >&2
trap '[ -n "${PROFILE_KEEP:-}" ] || rm -rf "$out"' EXIT
"$repo/tests/with-xvfb.sh" valgrind --tool=callgrind --instr-atstart=no \
  --callgrind-out-file="$out/callgrind.out" "$dir/bench/frame_profile" "$bodies" "$warmup" "$frames" \
  >"$out/run.log" 2>&1 || { cat "$out/run.log" >&2; exit 1; }
callgrind_annotate --inclusive=no --auto=no --threshold=100 "$out/callgrind.out" >"$out/annotate.txt" 2>&1 ||
  { cat "$out/annotate.txt" >&2; exit 1; }

# The flat profile: the program total, then one line per function,
# "1,234,567 (12.34%)  file:function [object]". Our files show as src/... (relative to
# where they were compiled) or with the repository's path in front.
awk -v repo="$repo/" -v bodies="$bodies" -v frames="$frames" '
  function count(text) { gsub(",", "", text); return text + 0 }
  function share(n) { return total ? 100 * n / total : 0 }
  /PROGRAM TOTALS/ { total = count($1); next }
  /file:function/ { listing = 1; next }
  listing && /^ *[0-9,]+ +\(/ {
    ir = count($1)
    rest = $0; sub(/^ *[0-9,]+ +\([ 0-9.]+%\) +/, "", rest)
    object = "???"
    if (match(rest, / \[[^]]*\]$/)) { object = substr(rest, RSTART + 2, RLENGTH - 3); rest = substr(rest, 1, RSTART - 1) }
    if (index(rest, repo) == 1) rest = substr(rest, length(repo) + 1)
    if (rest ~ /^src\//) { ours += ir; ourFunction[rest] += ir }
    else { n = split(object, parts, "/"); byObject[parts[n]] += ir; listed += ir }
  }
  END {
    printf "instructions in %d frames of %d bodies: %.0f (%.0f per frame)\n", frames, bodies, total, total / frames
    printf "our code (src/):  %15.0f  %8.4f%%\n", ours, share(ours)
    printf "everything else:  %15.0f  %8.4f%%\n", total - ours, share(total - ours)
    print "\nour functions, the ten largest:"
    for (f in ourFunction) printf "  %13.0f  %8.4f%%  %s\n", ourFunction[f], share(ourFunction[f]), f | "sort -rn | head -10"
    close("sort -rn | head -10")
    print "\neverything else, by object (??? is code generated at run time by Mesa):"
    for (o in byObject) printf "  %13.0f  %8.4f%%  %s\n", byObject[o], share(byObject[o]), o | "sort -rn | head -12"
    close("sort -rn | head -12")
  }' "$out/annotate.txt"

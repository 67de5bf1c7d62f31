#!/usr/bin/env bash
# Runs the tests of several build trees in one ctest, under one budget of jobs, and
# prints one summary line per tree at the end. tools/test.sh runs it after building.
#
# Usage: tools/lib/tree_tests.sh RUN-DIR JOBS LABEL NAME=TREE-DIR...
#   RUN-DIR  where the combined test file, ctest's log (ctest.log) and its records go
#   LABEL    only the tests with this label ("" for all)
# KELVANE_CTEST_ARGS: more ctest options.
#
# Exit status 0 only when every tree has tests and every test of every tree ran and
# passed. A tree without tests, a skipped test (not run, disabled, skipped) or one that
# never finished fails the run with a line that names the tree. Trees go on to the end
# when a test of another fails.
set -u
[ $# -ge 4 ] || { echo "usage: tree_tests.sh RUN-DIR JOBS LABEL NAME=TREE-DIR..." >&2; exit 2; }
run_dir=$1 jobs=$2 label=$3
shift 3
mkdir -p "$run_dir" || exit 2
run_dir=$(cd "$run_dir" && pwd)
label_args=()
[ -n "$label" ] && label_args=(-L "$label")
read -ra ctest_args <<<"${KELVANE_CTEST_ARGS:-}"
failed=0

# The number of tests ctest finds in a folder, of all or of the label's.
count_tests() { # dir [ctest-options]
  local dir=$1
  shift
  (cd "$dir" && ctest -N "$@" 2>/dev/null) | sed -n 's/^Total Tests: //p' | tail -n 1
}

# Every GoogleTest binary of a tree contributes the tests it lists (tests/CMakeLists.txt
# names each binary and its list in test-binaries/). ctest lists a binary again only
# when it is newer than its last list, so a binary put back with an older time would
# keep a list that is not its own: a list is kept only for the binary whose content it
# was made from.
forget_stale_lists() { # tree-dir
  local manifest binary list
  for manifest in "$1"/test-binaries/*.txt; do
    [ -e "$manifest" ] || continue
    { read -r binary; read -r list; } <"$manifest"
    [ -f "$list" ] && [ "$(content_of "$binary")" = "$(cat "$list.sha256" 2>/dev/null)" ] && continue
    rm -f -- "$list" "$list.sha256"
  done
}

content_of() { sha256sum <"$1" 2>/dev/null | cut -d' ' -f1; }

# Fails, naming each, for a binary that is missing, could not list its tests (what
# listing said is in the given file) or listed none; notes the content of those that did.
binaries_listed() { # name tree-dir listing-output
  local manifest binary list count why bad=0
  for manifest in "$2"/test-binaries/*.txt; do
    [ -e "$manifest" ] || continue
    { read -r binary; read -r list; } <"$manifest"
    if [ ! -f "$binary" ]; then
      echo "kelvane: the $1 tree's test binary $binary is missing; build the tree" >&2
      bad=1
    elif [ ! -f "$list" ]; then
      why=$(grep -m 1 -A 3 'Error running test executable' "$3" | grep -v '^ *$' | tr -s ' \n' ' ' | cut -c 1-300)
      echo "kelvane: the $1 tree's test binary $binary could not list its tests${why:+: $why}" >&2
      bad=1
    else
      count=$(grep -c '^add_test(' "$list")
      if [ "$count" -eq 0 ]; then
        echo "kelvane: the $1 tree's test binary $binary lists no tests" >&2
        bad=1
      else
        content_of "$binary" >"$list.sha256"
      fi
    fi
  done
  return "$bad"
}

# Test numbers in the combined run follow the trees' order, each tree's full list in
# turn; with a label only the selected tests run, under the same numbers.
tested=() dirs=() first=1
: >"$run_dir/ranges"
for tree in "$@"; do
  name=${tree%%=*} dir=${tree#*=}
  forget_stale_lists "$dir"
  (cd "$dir" && ctest -N) >"$run_dir/listing-$name.log" 2>&1
  if ! binaries_listed "$name" "$dir" "$run_dir/listing-$name.log"; then
    failed=1
    continue
  fi
  all=$(count_tests "$dir")
  all=${all:-0}
  selected=$all
  [ -n "$label" ] && { selected=$(count_tests "$dir" "${label_args[@]}"); selected=${selected:-0}; }
  if [ "$all" -eq 0 ]; then
    echo "kelvane: the $name tree ($dir) has no tests; configure it with -DKELVANE_TESTS=ON" >&2
    failed=1
    continue
  fi
  if [ "$selected" -eq 0 ]; then
    echo "kelvane: the $name tree ($dir) has no test labelled '$label'; left out" >&2
    continue
  fi
  echo "$name $first $((first + all - 1)) $selected" >>"$run_dir/ranges"
  first=$((first + all))
  tested+=("$name")
  dirs+=("$(cd "$dir" && pwd)")
done
if [ ${#tested[@]} -eq 0 ]; then
  echo "kelvane: no tree has a test to run${label:+ with the label $label}" >&2
  exit 1
fi

{
  echo "# The tests of every tree of this run, in one ctest."
  for dir in "${dirs[@]}"; do printf 'subdirs("%s")\n' "$dir"; done
} >"$run_dir/CTestTestfile.cmake"

# ctest sets a test's properties by its name, so two trees' tests of one name would
# share the last one's (its program, its launcher): each tree names its own apart.
duplicates=$(cd "$run_dir" && ctest -N 2>/dev/null | sed -n 's/^ *Test *#[0-9]*: //p' | sort | uniq -d)
if [ -n "$duplicates" ]; then
  echo "kelvane: tests of the same name in more than one tree (configure each with its own -DKELVANE_TEST_SUFFIX): $(head -n 5 <<<"$duplicates" | tr '\n' ' ')" >&2
  exit 1
fi

echo "== testing: ${tested[*]}${label:+ (label $label)} (jobs: $jobs; the whole log: $run_dir/ctest.log)"
# In the foreground, so that a Ctrl-C reaches ctest and its tests. The budget is passed
# on to the tests that size a pool by it (the Wine desktops).
(cd "$run_dir" && KELVANE_TEST_JOBS=$jobs ctest --output-on-failure --test-output-size-failed 100000000 -j "$jobs" \
  "${label_args[@]}" "${ctest_args[@]}") 2>&1 | tee "$run_dir/ctest.log"
ctest_status=${PIPESTATUS[0]}

# One line per tree: its counts from ctest's lines, by test number, and what did not pass.
summarise() {
  awk -v ranges="$run_dir/ranges" '
    BEGIN {
      while ((getline line < ranges) > 0) {
        split(line, f, " "); n++; tree[n] = f[1]; lo[n] = f[2]; hi[n] = f[3]; expected[n] = f[4]
      }
    }
    match($0, /Test +#[0-9]+: [^ ]+ /) {
      split(substr($0, RSTART, RLENGTH), w, /[#: ]+/); num = w[2]; name = w[3]
      for (i = 1; i <= n; i++) if (num >= lo[i] && num <= hi[i]) break
      if (i > n) next
      seen[i]++
      if ($0 ~ / Passed /) passed[i]++
      else if ($0 ~ /Not Run|Skipped|Disabled/) { skipped[i]++; notes[i] = notes[i] " " name " (#" num ", not run)" }
      else { failures[i]++; notes[i] = notes[i] " " name " (#" num ")" }
    }
    END {
      bad = 0
      for (i = 1; i <= n; i++) {
        missing = expected[i] - seen[i]
        printf "%-8s %d tests: %d passed, %d failed, %d skipped or not run", tree[i], expected[i], passed[i], failures[i], skipped[i]
        if (missing > 0) printf ", %d never finished", missing
        if (notes[i] != "") printf ":%s", notes[i]
        printf "\n"
        if (failures[i] || skipped[i] || missing > 0) bad = 1
      }
      exit bad
    }' "$run_dir/ctest.log"
}

echo "== summary"
summarise || failed=1
[ "$ctest_status" -eq 0 ] || failed=1
grep -q '^Total Test time' "$run_dir/ctest.log" || { echo "kelvane: ctest did not finish (status $ctest_status)" >&2; failed=1; }
exit "$failed"

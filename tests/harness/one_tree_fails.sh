#!/usr/bin/env bash
# The combined run of several trees (tools/lib/tree_tests.sh, what tools/test.sh runs
# after building): a failing test in one tree fails the run while the other trees go on
# to the end, each tree gets its own summary line, and a run that tests nothing fails:
# a tree without tests, a skipped test, a disabled one, a test binary that lists no
# tests or cannot list them; and two trees may not share a test name. Small fixture trees (hand-written
# CTest files), not the real suite.
set -u
here=$(dirname "$0")
runner=$here/../../tools/lib/tree_tests.sh
source "$here/../../tools/lib/session.sh"
work=$session_tmp

# tree NAME LINES...: a fixture tree whose CTest file holds the given lines.
tree() {
  local dir=$work/trees/$1
  shift
  mkdir -p "$dir"
  printf '%s\n' "$@" >"$dir/CTestTestfile.cmake"
}

# Runs the trees given as NAME=DIR words; keeps the status and the output.
run_trees() { # label name...
  local label=$1 name args=()
  shift
  for name in "$@"; do args+=("$name=$work/trees/$name"); done
  rm -rf "$work/run"
  status=0
  "$runner" "$work/run" 2 "$label" "${args[@]}" >"$work/out" 2>&1 || status=$?
  said=$(cat "$work/out")
}

expect_line() { # case pattern
  grep -qE "$2" <<<"$said" || fail "$1: no line matching '$2' in: $said"
}

marks=$work/marks
mkdir -p "$marks"
tree breaks \
  "add_test(fails sh -c \"touch $marks/failed; exit 1\")" \
  "add_test(passes true)"
# Finishes only after the other tree's test has failed.
tree goes_on \
  "add_test(finishes sh -c \"while [ ! -e $marks/failed ]; do sleep 0.05; done; touch $marks/finished\")"
tree passes "add_test(one true)" "add_test(two true)"
tree empty "# no tests"
tree skips "add_test(skipped sh -c \"exit 77\")" "set_tests_properties(skipped PROPERTIES SKIP_RETURN_CODE 77)"
tree disabled "add_test(off true)" "set_tests_properties(off PROPERTIES DISABLED TRUE)"
# With a label, tests keep their numbers: the failure must be put down to its own tree.
tree labelled_a "add_test(a1 true)" "add_test(a2 false)" "add_test(a3 true)" \
  "set_tests_properties(a1 a3 PROPERTIES LABELS picked)"
# Two trees with a test of one name: ctest would give both the last one's properties.
tree same_a "add_test(same true)"
tree same_b "add_test(same true)"
tree labelled_b "add_test(b1 true)" "add_test(b2 false)" "set_tests_properties(b2 PROPERTIES LABELS picked)"

# The control: all pass, so the checks below can tell.
touch "$marks/failed"
run_trees "" passes goes_on
[ "$status" -eq 0 ] || fail "all passing: status $status: $said"
expect_line "all passing" '^passes +2 tests: 2 passed, 0 failed, 0 skipped'
rm -f "$marks"/*

run_trees "" breaks goes_on
[ "$status" -ne 0 ] || fail "a failing tree: the run passed: $said"
[ -e "$marks/finished" ] || fail "a failing tree: the other tree did not finish: $said"
expect_line "a failing tree" '^breaks +2 tests: 1 passed, 1 failed, 0 skipped or not run: fails \(#1\)'
expect_line "a failing tree" '^goes_on +1 tests: 1 passed, 0 failed'
echo "ok: a failing test in one tree fails the run, the other tree finishes"

# case | trees | label | a line that must be there
cases=(
  "a tree without tests|passes empty||the empty tree .* has no tests"
  "a skipped test|passes skips||^skips +1 tests: 0 passed, 0 failed, 1 skipped or not run: skipped"
  "a disabled test|passes disabled||^disabled +1 tests: 0 passed, 0 failed, 1 skipped or not run: off"
  "a test name in two trees|same_a same_b||tests of the same name in more than one tree.*same"
  "a label's failure in its own tree|labelled_a labelled_b|picked|^labelled_b +1 tests: 0 passed, 1 failed.*b2 \(#5\)"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name trees label line <<<"$row"
  read -ra trees <<<"$trees"
  run_trees "$label" "${trees[@]}"
  [ "$status" -ne 0 ] || fail "$name: the run passed: $said"
  expect_line "$name" "$line"
  echo "ok: $name fails the run"
done
expect_line "a label's failure in its own tree" '^labelled_a +2 tests: 2 passed, 0 failed'

# A tree's GoogleTest binary, listed by CMake's own discovery as a configured tree lists
# it (the list made anew when the binary is newer than it), and named in test-binaries/
# as tests/CMakeLists.txt names it. Each binary must contribute its tests, whatever its
# time stamp says.
# shellcheck disable=SC2016 # CMake's variable, expanded by cmake
printf 'message("${CMAKE_ROOT}")\n' >"$work/root.cmake"
cmake_root=$(cmake -P "$work/root.cmake" 2>&1) || fail "cmake -P failed: $cmake_root"
[ -f "$cmake_root/Modules/GoogleTestAddTests.cmake" ] ||
  fail "cannot find CMake's GoogleTest discovery (CMAKE_ROOT: '$cmake_root')"
binary_tree() { # name
  local dir=$work/trees/$1
  mkdir -p "$dir/test-binaries"
  printf '%s\n' "$dir/cases" "$dir/cases[1]_tests.cmake" >"$dir/test-binaries/cases.txt"
  tree "$1" "include(\"$cmake_root/Modules/GoogleTestAddTests.cmake\")" \
    "if(NOT EXISTS \"$dir/cases[1]_tests.cmake\" OR NOT \"$dir/cases[1]_tests.cmake\" IS_NEWER_THAN \"$dir/cases\")" \
    "  gtest_discover_tests_impl(TEST_EXECUTABLE [==[$dir/cases]==] TEST_EXECUTOR [==[]==]" \
    "    TEST_WORKING_DIR [==[$dir]==] TEST_EXTRA_ARGS [==[]==] TEST_PROPERTIES [==[]==] TEST_PREFIX [==[]==]" \
    "    TEST_SUFFIX [==[]==] TEST_FILTER [==[]==] NO_PRETTY_TYPES [==[FALSE]==] NO_PRETTY_VALUES [==[TRUE]==]" \
    "    TEST_LIST [==[cases_TESTS]==] CTEST_FILE [==[$dir/cases[1]_tests.cmake]==] TEST_DISCOVERY_TIMEOUT [==[10]==]" \
    "    TEST_XML_OUTPUT_DIR [==[]==])" \
    "endif()" \
    "include(\"$dir/cases[1]_tests.cmake\")"
}

# binary NAME BODY: the tree's test binary, a script whose whole behaviour is BODY.
binary() {
  printf '#!/bin/sh\n%s\n' "$2" >"$work/trees/$1/cases"
  chmod +x "$work/trees/$1/cases"
}
# shellcheck disable=SC2016 # expanded when the binary runs
lists_two='[ "$1" = --gtest_list_tests ] && { printf "Suite.\\n  One\\n  Two\\n"; exit 0; }; exit 0'

binary_tree listed
binary listed "$lists_two"
run_trees "" listed
[ "$status" -eq 0 ] || fail "a binary that lists two tests: status $status: $said"
expect_line "a binary that lists two tests" '^listed +2 tests: 2 passed, 0 failed'

# case | the binary's body | a line that must be there
cases=(
  "a binary that lists no tests|exit 0|test binary .*/cases lists no tests"
  "a binary that crashes while listing|kill -SEGV \$\$|test binary .*/cases could not list its tests: .*Segmentation fault"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name body line <<<"$row"
  binary_tree broken
  binary broken "$body"
  run_trees "" passes broken
  [ "$status" -ne 0 ] || fail "$name: the run passed: $said"
  expect_line "$name" "$line"
  grep -q 'configure it with -DKELVANE_TESTS=ON' <<<"$said" && fail "$name: blamed on the configuration: $said"
  expect_line "$name" '^passes +2 tests: 2 passed'
  echo "ok: $name fails the run, by name"
done

# A binary replaced by one that lists nothing, with an older time than the list made
# from the first: the list follows the content, not the time.
binary listed 'exit 0'
touch -d '2001-01-01' "$work/trees/listed/cases"
run_trees "" listed
[ "$status" -ne 0 ] || fail "an older binary that lists nothing kept the list of the one before: $said"
expect_line "an older binary that lists nothing" 'test binary .*/cases lists no tests'
echo "ok: a binary put back with an older time is listed again"
echo "one tree fails: all cases passed"

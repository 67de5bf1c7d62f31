#!/usr/bin/env bash
# Builds and runs every test: an optimised build, a debug build, a debug build with
# AddressSanitizer and UndefinedBehaviorSanitizer, the Windows program cross-built and
# run under Wine, the 64-bit ARM Linux program cross-built and run under qemu-user, and
# the program compiled to WebAssembly, its unit tests under node and the page in a headless
# Chromium.
# The trees build side by side under one budget of jobs (GNU make's job server), then
# one ctest runs the tests of all of them under that same budget, so that CTest's
# PROCESSORS and RESOURCE_LOCK hold across the trees. Exits non-zero on any
# failure, on a tree that has no test or skipped one, and when the run changed the
# working tree.
usage() {
  cat <<'USAGE'
usage: tools/test.sh [--tree NAME]... [--label LABEL] [-j JOBS] [-h | --help]
  --tree NAME    only this tree (repeatable): asan, debug, release, windows, arm64 or web
  --label LABEL  only the tests with this CTest label (a regular expression, as ctest -L)
  -j JOBS        the budget of jobs for building and testing (default: the cores, nproc)
  -h, --help     this text
Without options: every tree, every test.
USAGE
}
set -u
cd "$(dirname "$0")/.." || exit 1

all_trees=(asan debug release windows arm64 web)
trees=() label="" jobs=$(nproc)
while [ $# -gt 0 ]; do
  case $1 in
    --tree)
      [[ " ${all_trees[*]} " == *" ${2:-} "* ]] || { echo "tools/test.sh: unknown tree '${2:-}'" >&2; usage >&2; exit 2; }
      [[ " ${trees[*]} " == *" $2 "* ]] || trees+=("$2")
      shift 2 ;;
    --label)
      [ -n "${2:-}" ] || { echo "tools/test.sh: --label needs a label" >&2; usage >&2; exit 2; }
      label=$2; shift 2 ;;
    -j)
      [[ ${2:-} =~ ^[1-9][0-9]*$ ]] || { echo "tools/test.sh: -j needs a number of jobs" >&2; usage >&2; exit 2; }
      jobs=$2; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    *) echo "tools/test.sh: unknown option '$1'" >&2; usage >&2; exit 2 ;;
  esac
done
[ ${#trees[@]} -gt 0 ] || trees=("${all_trees[@]}")
# In the order of all_trees, whatever order they were asked for in.
mapfile -t trees < <(for t in "${all_trees[@]}"; do [[ " ${trees[*]} " == *" $t "* ]] && echo "$t"; done)

# Everything is installed before the trees build and test side by side: two installs
# at once would meet on apt's lock. The optimised tree's release tests build the Windows
# and arm64 programs too.
tools/deps.sh test || exit 1
if [[ " ${trees[*]} " == *" release "* ]]; then
  tools/deps.sh release || exit 1
else
  if [[ " ${trees[*]} " == *" windows "* ]]; then tools/deps.sh windows || exit 1; fi
  if [[ " ${trees[*]} " == *" arm64 "* ]]; then tools/deps.sh arm64 || exit 1; fi
fi
if [[ " ${trees[*]} " == *" web "* ]]; then tools/deps.sh web || exit 1; fi

declare -A tree_dir=([asan]=build-asan [debug]=build-debug [release]=build [windows]=build-windows
  [arm64]=build-arm64 [web]=build-web)
declare -A tree_args=(
  [asan]="-DCMAKE_BUILD_TYPE=Debug -DKELVANE_SANITIZE=ON -DKELVANE_BENCHMARKS=OFF"
  [debug]="-DCMAKE_BUILD_TYPE=Debug -DKELVANE_SANITIZE=OFF -DKELVANE_BENCHMARKS=ON"
  [release]="-DCMAKE_BUILD_TYPE=Release -DKELVANE_SANITIZE=OFF -DKELVANE_BENCHMARKS=ON"
  # The benchmarks measure this machine; under emulation they would measure qemu.
  [arm64]="--toolchain cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release -DKELVANE_SANITIZE=OFF -DKELVANE_BENCHMARKS=OFF"
  # The same program for the browser: its unit tests under node, the page in Chromium.
  [web]="--toolchain cmake/emscripten.cmake -DCMAKE_BUILD_TYPE=Release -DKELVANE_SANITIZE=OFF -DKELVANE_BENCHMARKS=OFF"
)
# The checks whose result does not depend on the tree (the harness's own) run in one
# tree only: the first of these that runs.
once_tree=""
for t in debug release asan; do
  [[ " ${trees[*]} " == *" $t "* ]] && { once_tree=$t; break; }
done

# What git sees before the run, to tell afterwards whether the tests left files behind.
tree_before=$(git status --porcelain 2>/dev/null)
# The combined run's files; the build folders' names are ignored by git.
run_dir=build-all
# Its Testing/ folder keeps ctest's timings, by which the next run starts the longest first.
mkdir -p "$run_dir"
rm -f "$run_dir"/built-* "$run_dir"/no-wine-prefix "$run_dir"/ctest.log "$run_dir"/ranges
failed=0

# ---- building -----------------------------------------------------------------------

# The Windows build has its own script; its builds take their jobs from this make's job
# server too (KELVANE_JOBS=jobserver), so the budget holds while it builds.
# One makefile whose recipes configure and build each tree. Each Linux recipe's
# `cmake --build` runs make under this make's job server, so the trees together never
# run more than the budget's jobs at once. A recipe that went through leaves a mark.
write_build_makefile() {
  local t dir once
  local goals=("${trees[@]}")
  # Wine's first start (its prefix, some 13 s) goes beside the builds, not before the
  # first Windows test. A prefix that cannot be made fails the run; the Windows tests
  # still run, and try again.
  [[ " ${trees[*]} " == *" windows "* ]] && goals=(windows-prefix "${goals[@]}")
  {
    echo ".PHONY: all ${goals[*]}"
    echo "all: ${goals[*]}"
    if [ "${goals[0]}" = windows-prefix ]; then
      printf 'windows-prefix:\n'
      printf '\t@tests/windows/prefix.sh %s/wineprefix || { touch %s/no-wine-prefix; echo "kelvane: the Wine prefix could not be set up (see above)" >&2; }\n' \
        "${tree_dir[windows]}" "$run_dir"
    fi
    for t in "${trees[@]}"; do
      dir=${tree_dir[$t]}
      printf '%s:\n' "$t"
      printf '\t@mkdir -p %s\n' "$dir"
      if [ "$t" = windows ]; then
        printf '\t+@KELVANE_JOBS=jobserver tools/build-windows.sh >%s/build-windows.log 2>&1 || { cat %s/build-windows.log; echo "kelvane: the windows tree (%s) does not build" >&2; exit 1; }\n' \
          "$dir" "$dir" "$dir"
      else
        once=OFF
        [ "$t" = "$once_tree" ] && once=ON
        printf '\t@cmake -S . -B %s %s -DKELVANE_TESTS=ON -DKELVANE_WERROR=ON -DKELVANE_TREE_INDEPENDENT_TESTS=%s -DKELVANE_TEST_SUFFIX=@%s >%s/configure.log 2>&1 || { cat %s/configure.log; echo "kelvane: the %s tree (%s) does not configure" >&2; exit 1; }\n' \
          "$dir" "${tree_args[$t]}" "$once" "$t" "$dir" "$dir" "$t" "$dir"
        printf '\t+@cmake --build %s >%s/build.log 2>&1 || { cat %s/build.log; echo "kelvane: the %s tree (%s) does not build" >&2; exit 1; }\n' \
          "$dir" "$dir" "$dir" "$t" "$dir"
      fi
      printf '\t@touch %s/built-%s\n' "$run_dir" "$t"
    done
  } >"$run_dir/build.mk"
}

echo "== building: ${trees[*]} (jobs: $jobs)"
write_build_makefile
# -k: a tree that does not build leaves the others to finish.
make -s -k -j "$jobs" -f "$run_dir/build.mk" || true

# ---- testing ------------------------------------------------------------------------

built=()
for t in "${trees[@]}"; do
  if [ -e "$run_dir/built-$t" ]; then
    built+=("$t=${tree_dir[$t]}")
  else
    echo "kelvane: the $t tree (${tree_dir[$t]}) was not built: no tests ran there" >&2
    failed=1
  fi
done
[ -e "$run_dir/no-wine-prefix" ] && failed=1
if [ ${#built[@]} -gt 0 ]; then
  tools/lib/tree_tests.sh "$run_dir" "$jobs" "$label" "${built[@]}" || failed=1
fi

tree_after=$(git status --porcelain 2>/dev/null)
if [ "$tree_after" != "$tree_before" ]; then
  echo "kelvane: the tests left the working tree changed:" >&2
  diff <(echo "$tree_before") <(echo "$tree_after") >&2
  failed=1
fi

if [ "$failed" -ne 0 ]; then
  echo "kelvane: some tests failed (see above)" >&2
  exit 1
fi
echo "kelvane: all tests passed"

#!/usr/bin/env bash
# Builds and runs every test: an optimised build, a debug build, a debug build with
# AddressSanitizer and UndefinedBehaviorSanitizer, and the Windows program cross-built
# and run under Wine. Exits non-zero on any failure.
set -u
cd "$(dirname "$0")/.." || exit 1
tools/deps.sh test || exit 1

# What git sees before the run, to tell afterwards whether the tests left files behind.
tree_before=$(git status --porcelain 2>/dev/null)

jobs=$(nproc)
read -ra ctest_args <<<"${KELVANE_CTEST_ARGS:-}"
failed=0
run_suite() { # name build-dir cmake-args...
  local name=$1 dir=$2
  shift 2
  echo "== $name build ($dir)"
  # The logs stay in the build folder, which .gitignore covers.
  mkdir -p "$dir"
  if ! cmake -S . -B "$dir" "$@" >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log"; failed=1; return
  fi
  if ! cmake --build "$dir" -j "$jobs" >"$dir/build.log" 2>&1; then
    cat "$dir/build.log"; failed=1; return
  fi
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "${ctest_args[@]}") || failed=1
}

run_suite sanitized build-asan -DCMAKE_BUILD_TYPE=Debug -DKELVANE_SANITIZE=ON -DKELVANE_BENCHMARKS=OFF
run_suite debug build-debug -DCMAKE_BUILD_TYPE=Debug
run_suite optimised build -DCMAKE_BUILD_TYPE=Release

echo "== windows build (build-windows)"
mkdir -p build-windows
if KELVANE_JOBS=$jobs tools/build-windows.sh >build-windows/build-windows.log 2>&1; then
  (cd build-windows && ctest --output-on-failure -j "$jobs" -L windows "${ctest_args[@]}") || failed=1
else
  cat build-windows/build-windows.log; failed=1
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

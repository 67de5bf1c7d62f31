#!/usr/bin/env bash
# Builds and runs every test: an optimised build, a debug build, a debug build with
# AddressSanitizer and UndefinedBehaviorSanitizer, and the Windows program cross-built
# and run under Wine. Exits non-zero on any failure.
set -u
cd "$(dirname "$0")/.."
tools/deps.sh test || exit 1

jobs=$(nproc)
failed=0
run_suite() { # name build-dir cmake-args...
  local name=$1 dir=$2
  shift 2
  echo "== $name build ($dir)"
  if ! cmake -S . -B "$dir" "$@" >"$dir.configure.log" 2>&1; then
    cat "$dir.configure.log"; failed=1; return
  fi
  if ! cmake --build "$dir" -j "$jobs" >"$dir.build.log" 2>&1; then
    cat "$dir.build.log"; failed=1; return
  fi
  (cd "$dir" && ctest --output-on-failure -j "$jobs" ${KELVANE_CTEST_ARGS:-}) || failed=1
}

run_suite sanitized build-asan -DCMAKE_BUILD_TYPE=Debug -DKELVANE_SANITIZE=ON -DKELVANE_BENCHMARKS=OFF
run_suite debug build-debug -DCMAKE_BUILD_TYPE=Debug
run_suite optimised build -DCMAKE_BUILD_TYPE=Release

echo "== windows build (build-windows)"
if KELVANE_JOBS=$jobs tools/build-windows.sh >build-windows.build.log 2>&1; then
  # shellcheck disable=SC2086 # KELVANE_CTEST_ARGS holds several words
  (cd build-windows && ctest --output-on-failure -j "$jobs" -L windows ${KELVANE_CTEST_ARGS:-}) || failed=1
else
  cat build-windows.build.log; failed=1
fi

if [ "$failed" -ne 0 ]; then
  echo "kelvane: some tests failed (see above)" >&2
  exit 1
fi

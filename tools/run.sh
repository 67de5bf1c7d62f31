#!/usr/bin/env bash
# Builds the animation and runs it.
set -u
cd "$(dirname "$0")/.."
tools/deps.sh run || exit 1
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null || exit 1
cmake --build build -j "$(nproc)" --target kelvane >/dev/null || exit 1
exec ./build/kelvane "$@"

#!/usr/bin/env bash
# Sets the Wine prefix up that every Windows test run copies (wine.sh, the desktops of
# tests/display_pool.sh), if no earlier run has: tools/test.sh has it made while the
# trees build, so that the first Windows test does not wait for Wine's first start.
# Usage: prefix.sh PREFIX
set -u
[ $# -eq 1 ] || { echo "prefix.sh: usage: prefix.sh PREFIX" >&2; exit 2; }
wine_tool=prefix.sh
source "$(dirname "$0")/wine_env.sh"
# Wine takes only an absolute prefix.
prefix=$(realpath -m "$1")
mkdir -p "$(dirname "$prefix")" || wine_fail "cannot make the folder of $prefix"
prefix_ready "$prefix"

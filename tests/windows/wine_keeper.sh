#!/usr/bin/env bash
# Ends the Wine of a prefix that a test runs Wine in itself (its server, Wine's services,
# every program of the prefix) once the process that started this has ended, or when
# this is signalled (the end of its session): wine_keeper of wine_env.sh, for a caller
# that is not a shell.
# Usage: wine_keeper.sh PREFIX
set -u
[ $# -eq 1 ] || { echo "wine_keeper.sh: usage: wine_keeper.sh PREFIX" >&2; exit 2; }
wine_tool=wine_keeper.sh
source "$(dirname "$0")/wine_env.sh"
owner_start=$(process_start "$PPID")
# Apart from the caller's process tree too: ctest's kill of a test past its time takes
# every descendant of the test, this shell and its keeper below included.
wine_keeper_apart "$PPID" "$owner_start" "$1"
# In the background: a caller killed outright takes this shell with it at once (the
# kernel's parent-death signal), but not the keeper, which then ends the prefix's Wine.
wine_keeper "$PPID" "$owner_start" "$1" &
wait

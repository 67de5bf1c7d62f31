#!/usr/bin/env bash
# Runs a command on a private Xvfb display, so tests can run in parallel without
# sharing a screen, and stops the server afterwards whatever the command does.
# Usage: with-xvfb.sh [-s WxHxD] command args...
set -u
screen=1280x1024x24
if [ "${1:-}" = "-s" ]; then screen=$2; shift 2; fi

fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$fifo" 2>/dev/null &
xvfb=$!
exec 4<"$fifo"
rm -f "$fifo"
if ! read -r -t 20 display <&4; then
  echo "with-xvfb: Xvfb did not start" >&2
  kill "$xvfb" 2>/dev/null
  exit 1
fi
exec 4<&-
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null' EXIT
trap 'exit 130' INT TERM

DISPLAY=":$display" "$@"
status=$?
exit "$status"

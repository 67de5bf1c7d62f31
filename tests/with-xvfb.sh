#!/usr/bin/env bash
# Runs a command on a private Xvfb display, so tests can run in parallel without
# sharing a screen, and stops the server afterwards whatever the command does.
# Usage: with-xvfb.sh [-s WxHxD] command args...
set -u
source "$(dirname "$0")/../tools/lib/session.sh"
session_fail() { echo "with-xvfb: $*" >&2; session_exit 1; }
screen=1280x1024x24
if [ "${1:-}" = "-s" ]; then screen=$2; shift 2; fi

xvfb_start -s "$screen"
# The command stays in this process group, so a Ctrl-C on the terminal reaches it too;
# a termination is passed on to it, and it gets a moment to clean up after itself.
"$@" &
command_pid=$!
session_on_interrupt() {
  kill -TERM "$command_pid" 2>/dev/null
  local i
  for ((i = 0; i < 100; i++)); do kill -0 "$command_pid" 2>/dev/null || return 0; sleep 0.05; done
  kill -KILL "$command_pid" 2>/dev/null
}
wait "$command_pid"

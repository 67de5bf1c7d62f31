#!/usr/bin/env bash
# A pool's watcher stops the pool once its owner has ended, but not a pool that a next
# run has taken over at the same place meanwhile (a new owner named): the new run's
# displays stay. The real display_pool.sh, one display, owners that are sleeps.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tools/lib/session.sh"
pool=$session_tmp/pool
pool_sh=$here/../display_pool.sh

# True once the pool and its watcher are gone, within 10 s.
stopped() {
  local i
  for ((i = 0; i < 200; i++)); do
    [ ! -e "$pool" ] && ! pid_running "$(cat "$pool.watcher" 2>/dev/null || echo 0)" && return 0
    sleep 0.05
  done
  return 1
}

start_owned_by() { # pid
  bash "$pool_sh" start "$pool" 1 --owner "$1" >"$session_tmp/start.log" 2>&1 ||
    fail "the pool did not start: $(cat "$session_tmp/start.log")"
}

# The control: its owner ends, the pool goes.
proc_start first sleep 600
start_owned_by "$(proc_find first "$(command -v sleep)")"
proc_stop first
stopped || fail "the pool outlived its owner by 10 s"
echo "ok: a pool whose owner ended is stopped"

# Taken over: a next run names itself the owner (as with-xvfb.sh does when it finds the
# owner gone) while the old watcher still waits for the old one.
proc_start old sleep 600
start_owned_by "$(proc_find old "$(command -v sleep)")"
watcher=$(cat "$pool.watcher")
proc_start new sleep 600
proc_find new "$(command -v sleep)" >"$pool.owner"
proc_stop old
for ((i = 0; i < 100; i++)); do pid_running "$watcher" || break; sleep 0.05; done
pid_running "$watcher" && fail "the old watcher did not end within 5 s of its owner"
[ -f "$pool/.ready" ] || fail "the old watcher stopped the pool that a next run had taken over"
bash "$pool_sh" stop "$pool" >/dev/null 2>&1 || fail "could not stop the pool"
echo "ok: the old watcher leaves a pool taken over by a next run"

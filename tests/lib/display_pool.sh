# shellcheck shell=bash
# Private Xvfb displays kept for a whole run, so that test cases that need a display
# (but not one of their own for good) do not each start and stop an X server. A pool is
# a folder; its member N has the files N.display (the display's number), N.xvfb (the
# server's process) and N.lock, which a case holds while it draws there, so that cases
# never meet on one display. tests/display_pool.sh keeps pools (with Wine desktops on
# them for the Windows cases); with-xvfb.sh and tests/windows/wine.sh take a member.
#
#   pool_size [COUNT]         prints COUNT, or as many as the jobs that run at once
#                             (KELVANE_TEST_JOBS, else the cores), up to 8; status 1
#                             when COUNT is not 1 to 99
#   pool_start_display MEMBER starts MEMBER's display in the background, apart from the
#                             caller's output (ctest waits for every holder of a test's
#                             output); status 1 with the reason in MEMBER.xvfb.log
#   pool_take POOL            takes a member that no other case holds, waiting while all
#                             are; sets pool_member and DISPLAY, and keeps the lock on
#                             descriptor pool_lock until the script ends; status 1 when
#                             the pool is gone or none came free within 600 s
#   pool_stop_displays POOL   stops every display of the pool

pool_size() { # [count]
  local count=${1:-${KELVANE_TEST_JOBS:-$(nproc)}}
  [[ $count =~ ^[1-9][0-9]*$ ]] || return 1
  if [ -z "${1:-}" ]; then
    ((count <= 8)) || count=8
  else
    ((count <= 99)) || return 1
  fi
  echo "$count"
}

pool_start_display() { # member
  local fifo=$1.displayfd number=""
  rm -f "$fifo"
  mkfifo "$fifo" || return 1
  setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" \
    </dev/null >"$1.xvfb.log" 2>&1 &
  echo $! >"$1.xvfb"
  read -r -t 15 number <"$fifo"
  rm -f "$fifo"
  [[ $number =~ ^[0-9]+$ ]] || return 1
  echo "$number" >"$1.display"
  touch "$1.lock"
}

pool_member="" pool_lock=""
pool_take() { # pool
  local lock start=$SECONDS
  while ((SECONDS - start < 600)); do
    for lock in "$1"/*.lock; do
      [ -e "$lock" ] || return 1
      exec {pool_lock}>>"$lock"
      if flock -n "$pool_lock"; then
        pool_member=${lock%.lock}
        DISPLAY=":$(cat "$pool_member.display")"
        export DISPLAY
        return 0
      fi
      exec {pool_lock}>&-
    done
    sleep 0.05
  done
  pool_lock=""
  return 1
}

pool_stop_displays() { # pool
  local pid
  cat "$1"/*.xvfb 2>/dev/null | while read -r pid; do kill "$pid" 2>/dev/null; done
  return 0
}

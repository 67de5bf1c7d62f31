# shellcheck shell=bash
# Displays and processes for the scripts that run the program: a private Xvfb on a
# display it finds itself, programs in sessions of their own, the tools that talk to
# them, and the end of it all (also on failure, Ctrl-C, termination and hang-up) with
# the temporary folder every file of the run goes in. Source it from bash; it needs
# setsid, ps and pgrep (procps), and /usr/bin/python3 for the guard.
#
# A script killed outright (as ctest kills a test past its time, with every process
# below it) runs no trap: a guard outside the script's process tree
# (tools/lib/processes.py) is told of each session and X server, and once the script has
# ended, however, ends what is left of them and removes the folder. A session is known
# by its id and its leader's start time, so that a pid given to another process once the
# leader was reaped is never signalled.
#
#   session_tmp                 the run's temporary folder, removed at exit
#   session_fail MESSAGE...     how failures are reported: "FAIL: MESSAGE" on standard
#                               error and exit 1; a script may define its own after sourcing
#                               (ending with session_exit)
#   fail MESSAGE...             the same, for the tests
#   session_exit STATUS         ends the script with STATUS, also from a subshell: a failure
#                               inside $(...) or a pipeline ends the whole script
#   session_hooks+=(COMMAND)    more to do at exit, before the folder goes (no trap of your own)
#   session_on_interrupt        optional function run first when a signal ends the script
#   xvfb_start [-s WxHxD] [-n NUMBER] [-x SERVER-OPTION]... [NAME]
#                               a private X server (NAME default xvfb); exports DISPLAY;
#                               KELVANE_XVFB_READY_SECONDS (default 15) bounds its start
#   proc_start NAME COMMAND...  runs COMMAND in a session of its own, standard input from
#                               /dev/null, output to proc_out/proc_err NAME
#   proc_alive NAME | proc_status NAME | proc_wait NAME SECONDS | proc_stop NAME [SIGNAL]
#   proc_find NAME EXECUTABLE   the pid of the process of NAME's session that runs it
#   proc_started PID            a process's start time (what tells it from a later one)
#   checked TOOL ARGS...        runs a tool; its failure, or a run past 30 s, fails
#   session_sleep SECONDS       a sleep that a signal cuts short
#
# The tests that drive the program's window do so from Python (tools/lib/xdriver.py);
# this is for the scripts whose subject is a command line.

session_tmp=$(mktemp -d "${TMPDIR:-/tmp}/kelvane.XXXXXX") || {
  echo "FAIL: cannot make a temporary folder; check TMPDIR" >&2
  exit 1
}
declare -A session_pid=() session_started=()
session_names=()
session_hooks=()

session_top=$BASHPID
session_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
session_python=/usr/bin/python3

# ---- the guard --------------------------------------------------------------------------

# The start time of a process (clock ticks after boot, as /proc tells it), false once it
# is gone. The name may hold spaces and parentheses: the fields are after the last ')'.
proc_started() { # pid
  local record fields
  record=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  read -ra fields <<<"${record##*) }"
  echo "${fields[19]}"
}

# The guard reads what it is told on its standard input until that closes or this
# script has ended (what the script runs holds a copy of that input, and a daemon may
# keep it past the script's end). It says its pid once it has left the tree. A session of
# its own keeps it from a terminal's Ctrl-C and hang-up, which go to the script's group.
session_guard_in="" session_guard_out="" session_guard_pid="" session_guard_started=""
session_guard_start() {
  local fifo=$session_tmp/guard.out folder=$session_tmp said
  [ -z "${KELVANE_KEEP_CAPTURES:-}" ] || folder=""
  mkfifo "$fifo" || return 1
  exec {session_guard_in}> >(exec setsid "$session_python" -S "$session_lib/processes.py" guard "$folder" >"$fifo")
  exec {session_guard_out}<"$fifo"
  rm -f "$fifo"
  read -r -t 15 -u "$session_guard_out" said
  [[ $said =~ ^[0-9]+$ ]] || return 1
  session_guard_pid=$said
  session_guard_started=$(proc_started "$said")
  session_guard_tell "o $session_top $(proc_started "$session_top")"
}

# From a subshell: a guard that has gone (killed on its own) closes the pipe, and the
# SIGPIPE of a write to it ends only the subshell, not the script.
session_guard_tell() { # line
  [ -z "$session_guard_in" ] || (echo "$1" >&"$session_guard_in") 2>/dev/null || true
}

# Ends the guard (it has nothing left to do by now) and waits for it, bounded: its
# output closes when it ends. It is told so: a process the script started may still hold
# its input open (a background job the script did not wait for).
session_guard_close() {
  [ -n "$session_guard_in" ] || return 0
  session_guard_tell end
  exec {session_guard_in}>&-
  session_guard_in=""
  while read -r -t 15 -u "$session_guard_out" _; do :; done
  if [ $? -gt 128 ]; then
    echo "session: the guard $session_guard_pid did not end within 15 s" >&2
    "$session_python" -S "$session_lib/processes.py" stop "$session_guard_pid" "$session_guard_started" KILL
  fi
  exec {session_guard_out}<&-
}

# A failure must end the script, not only the subshell it was found in ($(...), a
# pipeline, a background job): from a subshell the status goes to a file and the script
# is signalled, and its trap exits with that status as soon as the subshell is done.
session_exit() { # status
  if [ "$BASHPID" != "$session_top" ]; then
    echo "$1" >"$session_tmp/failed" 2>/dev/null
    kill -USR1 "$session_top" 2>/dev/null
  fi
  exit "$1"
}

session_failed_in_subshell() {
  local status
  status=$(cat "$session_tmp/failed" 2>/dev/null)
  [[ $status =~ ^[0-9]+$ ]] || status=1
  exit "$status"
}

session_fail() { echo "FAIL: $*" >&2; session_exit 1; }
# What the tests call; it reports through session_fail, so a script's own version of
# that applies to both.
fail() { session_fail "$@"; }

# ---- processes --------------------------------------------------------------------------

# The wrapper leads the session, and notes, when the command ends, its status (128 + the
# signal for a command killed by one). The status goes to a file, so that it can be read
# from any subshell, and is renamed into place so it is never read half made. With -d
# the command leads the session itself (no status file): for a server that must be the
# only holder of a descriptor it was given.
# A background job of a script leads no process group, so setsid makes its session
# without a fork: the pid noted here is the session id. It is kept in memory, so a
# session is stopped even when its folder has gone.
proc_start() { # [-d] name command...
  local direct=""
  [ "$1" = -d ] && { direct=1; shift; }
  local name=$1 dir=$session_tmp/proc/$1
  shift
  rm -rf "$dir"
  mkdir -p "$dir"
  if [ -n "$direct" ]; then
    setsid "$@" </dev/null >"$dir/out" 2>"$dir/err" {session_guard_in}>&- &
  else
    # shellcheck disable=SC2016 # expanded by the wrapper, not here
    setsid bash -c '"${@:2}"; echo $? >"$1/status.part" && mv "$1/status.part" "$1/status"' \
      "proc-$name" "$dir" "$@" </dev/null >"$dir/out" 2>"$dir/err" {session_guard_in}>&- &
  fi
  session_pid[$name]=$!
  # A leader that has ended already has no start time to read: 0 stands for it, which
  # no process has, so a process that took its pid is told apart all the same.
  session_started[$name]=$(proc_started "$!") || session_started[$name]=0
  session_names+=("$name")
  session_guard_tell "+ $! ${session_started[$name]}"
}

proc_dir() { echo "$session_tmp/proc/$1"; }
proc_out() { echo "$session_tmp/proc/$1/out"; }
proc_err() { echo "$session_tmp/proc/$1/err"; }
proc_status() { cat "$session_tmp/proc/$1/status" 2>/dev/null; }

# The session id of NAME (its wrapper's pid), or false for a session not started or
# already stopped, or whose id has since gone to a process that is not its leader (bash
# reaps an ended leader at once, and its pid is soon another's).
proc_sid() {
  local sid=${session_pid[$1]:-} now
  [ -n "$sid" ] || return 1
  now=$(proc_started "$sid") && [ "$now" != "${session_started[$1]}" ] && return 1
  echo "$sid"
}

# True while a process of the session runs; zombies waiting to be collected do not count.
session_running() { # sid
  ps -o stat= -s "$1" 2>/dev/null | awk '$1 !~ /^Z/ { found = 1 } END { exit !found }'
}

# True while the process runs (not a zombie).
pid_running() { # pid
  ps -o stat= -p "$1" 2>/dev/null | awk '$1 !~ /^Z/ { found = 1 } END { exit !found }'
}

proc_alive() {
  local sid
  sid=$(proc_sid "$1") && [ ! -e "$session_tmp/proc/$1/status" ] &&
    { session_running "$sid" || pid_running "$sid"; }
}

# Prints the status once NAME has ended, within SECONDS; or "timeout", after stopping it;
# or "lost" when its wrapper was killed before it could note one.
proc_wait() { # name seconds
  local i
  for ((i = 0; i < $2 * 20; i++)); do
    proc_status "$1" && return 0
    proc_alive "$1" || break
    sleep 0.05
  done
  proc_status "$1" && return 0
  if proc_alive "$1"; then
    proc_stop "$1"
    echo timeout
  else
    proc_stop "$1"
    echo lost
  fi
}

# Ends NAME and everything in its session: SIGNAL (default TERM) first, then KILL. A
# launcher may end before the program it started, so the whole session is waited for.
# The wrapper itself is signalled too: just started, it may not have made its session
# yet. Every wait is bounded: a process that outlives KILL is reported, not waited for.
# Each process is checked to be a member of that session (its leader's start time)
# before it is signalled, through a pidfd (tools/lib/processes.py).
proc_stop() { # name [signal]
  local name=$1 sid
  sid=${session_pid[$name]:-}
  [ -n "$sid" ] || return 0
  if "$session_python" -S "$session_lib/processes.py" stop "$sid" "${session_started[$name]}" "${2:-TERM}"; then
    # Collected here, quietly, rather than reported by the shell as killed; the wrapper
    # has ended by now (or is another's pid, no child of ours), so this does not block.
    wait "$sid" 2>/dev/null
  else
    echo "session: $name (session $sid) outlived SIGKILL" >&2
  fi
  session_guard_tell "- $sid"
  session_pid[$name]=""
}

# The process of NAME's session that runs EXECUTABLE (a launcher may stand in front).
proc_find() { # name executable
  local want sid pid
  want=$(readlink -f "$2")
  sid=$(proc_sid "$1") || return 1
  for pid in $(pgrep -s "$sid"); do
    [ "$(readlink -f "/proc/$pid/exe" 2>/dev/null)" = "$want" ] && { echo "$pid"; return 0; }
  done
  return 1
}

# ---- the X server -----------------------------------------------------------------------

# Xvfb tells the display it took through a pipe once it accepts clients.
# shellcheck disable=SC2120 # the defaults suit most callers
xvfb_start() { # [-s WxHxD] [-n NUMBER] [-x SERVER-OPTION]... [name]
  local screen=1280x1024x24 server_at=() server_options=() name got status why
  local ready=${KELVANE_XVFB_READY_SECONDS:-15}
  [[ $ready =~ ^[1-9][0-9]*$ ]] ||
    session_fail "KELVANE_XVFB_READY_SECONDS must be a whole number of seconds, not '$ready'"
  while [ $# -gt 0 ]; do
    case $1 in
      -s) screen=$2; shift 2 ;;
      -n) server_at=(":$2"); shift 2 ;;
      -x) server_options+=("$2"); shift 2 ;;
      *) break ;;
    esac
  done
  name=${1:-xvfb}
  mkdir -p "$session_tmp/proc"
  mkfifo "$session_tmp/proc/$name.displayfd"
  # shellcheck disable=SC2016 # expanded by the inner shell, which becomes Xvfb
  proc_start -d "$name" bash -c 'exec "${@:2}" 3>"$1"' xvfb "$session_tmp/proc/$name.displayfd" \
    Xvfb "${server_at[@]}" -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset "${server_options[@]}"
  exec {fd}<"$session_tmp/proc/$name.displayfd"
  read -r -t "$ready" got <&"$fd"
  status=$?
  exec {fd}<&-
  rm -f "$session_tmp/proc/$name.displayfd"
  # More than 128: no answer in time; otherwise the pipe closed because Xvfb ended.
  if [ "$status" -gt 128 ]; then
    proc_stop "$name"
    session_fail "Xvfb did not become ready within $ready s; check that it runs (Xvfb -help) or reinstall it (tools/deps.sh run)"
  fi
  if [ "$status" -ne 0 ] || ! [[ $got =~ ^[0-9]+$ ]]; then
    proc_stop "$name"
    if grep -q "already active" "$(proc_err "$name")"; then
      session_fail "display ${server_at[0]} is already in use; choose another or leave the number out"
    fi
    why=$(grep -iE 'fatal|error|fail' "$(proc_err "$name")" | head -n 1)
    [ -n "$why" ] || why=$(grep -v '^[[:space:]]*$' "$(proc_err "$name")" | tail -n 1)
    session_fail "Xvfb did not start${why:+ ($why)}; check that the xvfb package works (tools/deps.sh run)"
  fi
  export DISPLAY=":$got"
  session_guard_tell "x $got ${session_pid[$name]} ${session_started[$name]} $(x_socket_made "$got")"
}

# What tells display NUMBER's socket apart from one made in its place later, as
# processes.socket_made tells it: INODE:CTIME in nanoseconds, or - when there is none.
x_socket_made() { # number
  local made
  made=$(stat -c '%i:%.9Z' "/tmp/.X11-unix/X$1" 2>/dev/null) || { echo -; return 0; }
  echo "${made/./}"
}

# ---- tools ------------------------------------------------------------------------------

# Runs a tool and passes its standard output on. A tool that fails, or runs past 30 s,
# fails the script with a message naming it and what it said, also from inside $(...).
# What it prints is the caller's to judge; a caller that captures it still ends with
# `|| exit 1`, which harness.swallowed_checks asks of every capture of a check.
checked() { # tool args...
  local err=$session_tmp/tool.err status said
  timeout 30 "$@" 2>"$err" {session_guard_in}>&-
  status=$?
  said=$(head -c 400 "$err" | tr '\n' ' ')
  [ "$status" -ne 124 ] || session_fail "$1 did not finish within 30 s: $*"
  [ "$status" -eq 0 ] || session_fail "$1 failed (status $status): ${said:-it said nothing}; command: $*"
}

# ---- the end ----------------------------------------------------------------------------

session_sleep() {
  sleep "$1" &
  wait $!
}

session_cleanup() {
  local i hook
  trap '' INT TERM HUP USR1
  for ((i = ${#session_names[@]} - 1; i >= 0; i--)); do proc_stop "${session_names[i]}"; done
  for hook in "${session_hooks[@]}"; do eval "$hook"; done
  if [ -n "${KELVANE_KEEP_CAPTURES:-}" ]; then
    echo "files kept in $session_tmp" >&2
  else
    rm -rf "$session_tmp"
  fi
  session_guard_close
}

session_interrupted() { # status
  declare -F session_on_interrupt >/dev/null && session_on_interrupt "$1"
  exit "$1"
}

trap session_cleanup EXIT
session_guard_start || session_fail "the guard of the temporary folder did not start; check $session_python"
trap session_failed_in_subshell USR1
trap 'session_interrupted 130' INT
trap 'session_interrupted 143' TERM
trap 'session_interrupted 129' HUP

# shellcheck shell=bash
# The shell side of tests/lib/picture.py, for every script that judges pictures. Source
# it after tools/lib/session.sh (for fail, pid_running, the hooks and the temporary folder).
#
# picture.py answers 0 (the check holds), 1 (it does not), 2 (a file is not a readable
# picture, or the options are wrong) or 3 (it broke). Only 0 and 1 are answers: the
# others fail the test as a broken tool, so that a crash is never read as "the pictures
# differ". None of these helpers prints: what picture.py measured is left in
# picture_said, its reason in picture_reason.
#
#   picture_run CHECK ARGS...      true or false as the check holds; a broken tool fails
#   picture CHECK ARGS...          the check must hold
#   expect_picture WHAT CHECK ARGS...  the same, failing with WHAT and the reason
#   same_picture A B               true when the pictures are the same
#   expect_same A B WHAT | expect_changed A B WHAT [MORE-THAN]

# shellcheck disable=SC2034 # read by the scripts that source this
picture_py=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/picture.py
# shellcheck disable=SC2034 # read by the scripts that source this
picture_said="" picture_reason=""

# The checks go to one picture.py that stays for the script (--serve), started at the
# first check: a start of Python with its imaging libraries costs more than most checks,
# and a script that polls a window asks hundreds. A shell of its own (a subshell) gets
# a checker of its own. The checker answers exactly as the command line would; one that
# dies is a broken tool, like a crash of the command.
picture_server_pid="" picture_server_of="" picture_server_err="" picture_status=""
picture_ask_fd="" picture_answer_fd=""

# shellcheck disable=SC2154 # session_tmp comes from tools/lib/session.sh
picture_server_start() {
  local me=$BASHPID   # expanded in the background job, BASHPID would be the job's
  local dir=$session_tmp/picture-$me
  rm -rf "$dir"
  if ! mkdir -p "$dir" || ! mkfifo "$dir/ask" "$dir/answer"; then
    fail "cannot make the picture checker's pipes in $dir"
  fi
  picture_server_err=$dir/err
  "$picture_py" --serve "$me" <"$dir/ask" >"$dir/answer" 2>"$picture_server_err" &
  picture_server_pid=$!
  # Opened for reading and writing, so that neither open waits for the other side.
  exec {picture_ask_fd}<>"$dir/ask" {picture_answer_fd}<>"$dir/answer"
  picture_server_of=$me
}

# At the script's end: the checker's pipes closed, the checker gone.
picture_server_stop() {
  [ "$picture_server_of" = "$BASHPID" ] || return 0
  exec {picture_ask_fd}>&- {picture_answer_fd}>&-
  kill "$picture_server_pid" 2>/dev/null
  wait "$picture_server_pid" 2>/dev/null
  picture_server_of=""
}
session_hooks+=(picture_server_stop)

# Sets picture_status, picture_said and picture_reason to the checker's answer. Waiting,
# it looks every 2 s that the checker still runs (pid_running: a zombie does not count).
picture_ask() { # check args...
  [ "$picture_server_of" = "$BASHPID" ] || picture_server_start
  printf '%s\0' "$PWD" "$#" "$@" >&"$picture_ask_fd"
  until IFS= read -r -d '' -t 2 -u "$picture_answer_fd" picture_status; do
    pid_running "$picture_server_pid" && continue
    # Whatever status it ended with, no answer is no answer: never 0 or 1.
    wait "$picture_server_pid" 2>/dev/null
    picture_status=$?
    ((picture_status >= 2)) || picture_status=3
    exec {picture_ask_fd}>&- {picture_answer_fd}>&-
    picture_server_of=""
    picture_said=""
    picture_reason=$(cat "$picture_server_err" 2>/dev/null)
    picture_reason=${picture_reason:-the checker ended without an answer}
    return 0
  done
  IFS= read -r -d '' -u "$picture_answer_fd" picture_said
  IFS= read -r -d '' -u "$picture_answer_fd" picture_reason
}

picture_run() { # check args...
  local status
  picture_ask "$@"
  status=$picture_status
  case $status in
    0) return 0 ;;
    1) return 1 ;;
    *) fail "picture.py $1 cannot judge (status $status): ${picture_reason:-it said nothing} [picture.py $*]" ;;
  esac
}

picture() { # check args...
  picture_run "$@" || fail "$picture_reason [picture.py $*]"
}

expect_picture() { # what check args...
  local what=$1
  shift
  picture_run "$@" || fail "$what: $picture_reason"
}

same_picture() { # a b
  picture_run differ --same "$1" "$2"
}

expect_same() { # a b what
  same_picture "$1" "$2" || fail "$3 (${picture_reason#picture: })"
}

expect_changed() { # a b what [more than]
  picture_run differ --more-than "${4:-0}" "$1" "$2" || fail "$3 (${picture_reason#picture: })"
}

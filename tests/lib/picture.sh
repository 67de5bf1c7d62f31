# shellcheck shell=bash
# The shell side of tests/lib/picture.py, for every script that judges pictures. Source
# it after tools/lib/session.sh (for fail and the temporary folder).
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

# shellcheck disable=SC2154 # session_tmp comes from tools/lib/session.sh
picture_run() { # check args...
  local status out=$session_tmp/picture.out err=$session_tmp/picture.err
  "$picture_py" "$@" >"$out" 2>"$err"
  status=$?
  picture_said=$(cat "$out" 2>/dev/null)
  picture_reason=$(cat "$err" 2>/dev/null)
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

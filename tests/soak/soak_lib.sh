# shellcheck shell=bash
# Helpers for the soak, storm and window-fault tests: several program instances at once,
# each in a session of its own (tools/lib/session.sh, so a launcher and the program
# behind it end together), resident memory, and how close a screenshot is to the
# default view. Source it after tests/e2e/lib.sh, under a running X display.

# Starts "$@" through KELVANE_LAUNCHER under the given name and waits for a window with
# the program's title that no earlier instance owns; sets session_window[name]. Its
# output goes to proc_out and proc_err of that name.
launch() { # name command...
  local name=$1
  shift
  # shellcheck disable=SC2086 # the launcher is a command line of its own
  proc_start "$name" ${KELVANE_LAUNCHER:-} "$@"
  kelvane_window "$name"
}

# Resident memory in KiB, or nothing once the process is gone.
rss_kib() {
  awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null
}

# The same with its parts: "total anonymous file-backed shared", in KiB.
rss_parts_kib() {
  awk '/^(VmRSS|RssAnon|RssFile|RssShmem):/ { v[$1] = $2 }
       END { if ("VmRSS:" in v) print v["VmRSS:"], v["RssAnon:"], v["RssFile:"], v["RssShmem:"] }' \
    "/proc/$1/status" 2>/dev/null
}

# Sets score to the box score of a screenshot (picture.py box: how much of the outline
# shows where the default camera puts it for the screenshot's size); fails the test when
# the picture cannot be read or picture.py says something else.
# shellcheck disable=SC2034,SC2154 # score is the caller's; picture_said is picture.sh's
box_score() { # file
  picture box "$1"
  [[ $picture_said =~ ^box\ score\ ([0-9]+)$ ]] || fail "no box score for $1: '$picture_said'"
  score=${BASH_REMATCH[1]}
}

# shellcheck shell=bash
# A fixed X display number for a script that must name one (most take whatever Xvfb
# finds with -displayfd). Several test trees run at once on one machine and draw on the
# same range, so a number is taken only when no server holds it and no other script has
# reserved it; the reservation is a lock on a file of its own, held until the reserving
# script ends, also when the number was asked for in a $(...) subshell.
#
#   display_reserve FIRST LAST   prints a free number in FIRST..LAST and reserves it;
#                                status 1 when there is none

display_reserve() { # first last
  local n lock
  for ((n = $1; n <= $2; n++)); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    lock=/tmp/.kelvane-display-$n.lock
    # The lock stays with a process that holds its descriptor and waits for this script
    # ($$ is the script's own id, in a subshell too) to end; its output goes nowhere, so
    # that a $(...) around the call does not wait for it.
    if (exec 8>>"$lock" && flock -n 8 && { tail --pid=$$ -f /dev/null </dev/null >/dev/null 2>&1 & }) 2>/dev/null; then
      echo "$n"
      return 0
    fi
  done
  return 1
}

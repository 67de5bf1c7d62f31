#!/usr/bin/env bash
# Two releases of the commit under test, as two people would make them: in two clones in
# different folders, with different umasks, locales and time zones, both at once (each
# step of one ends at other seconds than the other's, and the time zone 14 hours ahead of
# UTC puts the other on another day). The tests of the release label compare and check
# what they made.
# Usage: builds.sh OUTPUT-FOLDER   (OUTPUT/a/kelvane and OUTPUT/b/elsewhere/deeper/kelvane)
source "$(dirname "$0")/lib.sh"
[ $# -eq 1 ] || fail "usage: builds.sh OUTPUT-FOLDER"
out=$1
rm -rf "$out"
mkdir -p "$out" || fail "cannot make $out"
clone_head "$out/a/kelvane"
clone_head "$out/b/elsewhere/deeper/kelvane"

# Each release leads a session of its own, so that a stop reaches every process of it:
# tools/release.sh, its two builds in their own process groups, and the compilers below
# them. The session's id is noted in CLONE.sid, as setsid may fork to make it.
release() { # clone umask TZ locale
  # shellcheck disable=SC2016 # expanded by the session's first shell
  (cd "$1" && umask "$2" && TZ=$3 LC_ALL=$4 exec setsid bash -c 'echo $$ >"$1" && exec tools/release.sh' \
    release "$1.sid") >"$1.log" 2>&1
}
expect_released() { # clone status
  [ "$2" -eq 0 ] || fail "tools/release.sh in $1 ended with status $2: $(tail -n 5 "$1.log")"
  [ -f "$1/build-release/SHA256SUMS" ] || fail "tools/release.sh in $1 made no build-release/SHA256SUMS"
}
a=$out/a/kelvane
b=$out/b/elsewhere/deeper/kelvane
release "$a" 022 UTC C &
job_a=$!
release "$b" 002 Pacific/Kiritimati C.UTF-8 &
job_b=$!

# True while a job or a process of a release's session runs. A job whose session has not
# been noted yet is still the job itself.
running() {
  local clone sid
  kill -0 "$job_a" "$job_b" 2>/dev/null && return 0
  for clone in "$a" "$b"; do
    sid=$(cat "$clone.sid" 2>/dev/null)
    [[ $sid =~ ^[0-9]+$ ]] && pgrep -s "$sid" >/dev/null && return 0
  done
  return 1
}

# TERM first, so that tools/release.sh stops its builds and removes its folder; KILL
# what is left after 20 s. Every wait is bounded.
# shellcheck disable=SC2317 # run by the traps
stop_releases() {
  local clone sid signal i
  trap '' INT TERM HUP
  for signal in TERM KILL; do
    running || break
    for clone in "$a" "$b"; do
      sid=$(cat "$clone.sid" 2>/dev/null)
      [[ $sid =~ ^[0-9]+$ ]] && pkill "-$signal" -s "$sid" 2>/dev/null
    done
    kill "-$signal" "$job_a" "$job_b" 2>/dev/null
    for ((i = 0; i < 400; i++)); do running || break; sleep 0.05; done
  done
  running && echo "builds: processes of the releases outlived SIGKILL" >&2
}
trap stop_releases EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
status_a=0
wait "$job_a" || status_a=$?
status_b=0
wait "$job_b" || status_b=$?
expect_released "$a" "$status_a"
expect_released "$b" "$status_b"
echo "builds: two releases in $out"

#!/usr/bin/env bash
# A TERM to builds.sh while both releases are compiling stops all of it: it ends with
# 143, and no process is left that works in its output folder (tools/release.sh, the two
# builds, their compilers).
source "$(dirname "$0")/lib.sh"
out=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-builds-stopped.XXXXXX") || fail "cannot make a temporary folder"
builds=""
# A failed check stops the builds too (the whole session of builds.sh) before their
# folder goes.
# shellcheck disable=SC2317 # run by the trap
finish() {
  if [ -n "$builds" ]; then
    pkill -KILL -s "$builds" 2>/dev/null
    pkill -KILL -f -- "$out/releases" 2>/dev/null
    for ((i = 0; i < 100; i++)); do [ -z "$(left_in "$out/releases")" ] && break; sleep 0.1; done
  fi
  rm -rf "$out"
}
trap finish EXIT

# The processes whose working folder or command line lies in the output folder, one a
# line as "pid command".
left_in() { # folder
  local cwd pid
  {
    find /proc -mindepth 2 -maxdepth 2 -name cwd -lname "$1*" 2>/dev/null |
      while read -r cwd; do pid=${cwd#/proc/}; pid=${pid%/cwd}; echo "$pid $(cat "/proc/$pid/comm" 2>/dev/null)"; done
    pgrep -a -f -- "$1/"
  } | grep -v "^$$ "
}

setsid bash "$(dirname "$0")/builds.sh" "$out/releases" >"$out/builds.log" 2>&1 &
builds=$!
# Both builds of a release at work: the Windows build's script and a compiler run.
compiling() { local left; left=$(left_in "$1"); grep -q 'build-windows.sh' <<<"$left" && grep -q 'cc1' <<<"$left"; }
# Both releases compiling, seen at once (a compiler may end between two looks).
both=""
for ((i = 0; i < 1200; i++)); do
  if compiling "$out/releases/a" && compiling "$out/releases/b"; then both=1; break; fi
  kill -0 "$builds" 2>/dev/null || fail "builds.sh ended before it compiled: $(tail -n 5 "$out/builds.log")"
  sleep 0.1
done
[ -n "$both" ] || fail "the two releases were not compiling at once within 120 s: $(tail -n 5 "$out/builds.log")"
kill -TERM "$builds"
for ((i = 0; i < 600; i++)); do kill -0 "$builds" 2>/dev/null || break; sleep 0.1; done
kill -0 "$builds" 2>/dev/null && { kill -KILL -- "-$builds"; fail "builds.sh did not end within 60 s of a TERM"; }
wait "$builds"
status=$?
[ "$status" -eq 143 ] || fail "builds.sh ended with $status after a TERM, not 143"
for ((i = 0; i < 100; i++)); do
  left=$(left_in "$out/releases")
  [ -z "$left" ] && break
  sleep 0.1
done
if [ -n "$left" ]; then
  pkill -KILL -f -- "$out/releases" 2>/dev/null
  fail "a TERM to builds.sh left these running: $(tr '\n' ';' <<<"$left")"
fi
echo "builds stopped: a TERM mid-build ended with 143 and left nothing running"

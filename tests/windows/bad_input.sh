#!/usr/bin/env bash
# tools/build-windows.sh when it cannot go on: no route to Debian's archive, a cross
# compiler for the wrong target, none at all. Each time one line that says what failed
# and how to retry, a non-zero exit, and nothing left in the build folder that a later
# run would take for finished (run twice: the second run fails the same way).
set -u
root=$(realpath "$(dirname "$0")/../..")
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A compiler that answers like MinGW-w64 for 32-bit Windows.
mkdir "$scratch/wrong"
cat >"$scratch/wrong/x86_64-w64-mingw32-g++-posix" <<'FAKE'
#!/bin/sh
case "$1" in
  -dumpmachine) echo i686-w64-mingw32 ;;
  -v) echo "Thread model: posix" >&2 ;;
esac
FAKE
chmod +x "$scratch/wrong/x86_64-w64-mingw32-g++-posix"
# Only the tools the script needs before it looks for the compiler.
mkdir "$scratch/none"
for tool in bash dirname realpath nproc dpkg-query grep; do
  ln -s "$(command -v "$tool")" "$scratch/none/$tool"
done

# case PATH mirror expected-message-start
while read -r name path mirror message; do
  out=$scratch/$name
  for attempt in 1 2; do
    status=0
    env PATH="${path//default/$PATH}" KELVANE_DEBIAN_MIRROR="$mirror" \
      "$root/tools/build-windows.sh" "$out" >"$scratch/stdout" 2>"$scratch/stderr" || status=$?
    [ "$status" -ne 0 ] || fail "$name: exit status 0"
    [ ! -s "$scratch/stdout" ] || fail "$name: printed on standard output: $(cat "$scratch/stdout")"
    [ "$(wc -l <"$scratch/stderr")" = 1 ] || fail "$name, run $attempt: not one line: $(cat "$scratch/stderr")"
    line=$(cat "$scratch/stderr")
    [[ $line == "build-windows: $message"* ]] || fail "$name: says '$line'"
    [[ $line == *"run tools/build-windows.sh again"* ]] || fail "$name: does not say how to retry: '$line'"
    leftovers=$(find "$out" \( -name '*.stamp' -o -name '*.exe' -o -name '*.zip' -o -name CMakeCache.txt \) 2>/dev/null)
    [ -z "$leftovers" ] || fail "$name: left $leftovers"
  done
done <<CASES
no-route default http://127.0.0.1:9/debian could not read Debian's source index from http://127.0.0.1:9/debian
wrong-compiler $scratch/wrong:default http://127.0.0.1:9/debian $scratch/wrong/x86_64-w64-mingw32-g++-posix is not a 64-bit Windows compiler
no-compiler $scratch/none http://127.0.0.1:9/debian no cross compiler x86_64-w64-mingw32-g++-posix
CASES
# A job count it cannot use: refused at once (status 2), before anything is built.
for jobs in 0 many jobserver; do
  status=0
  env -u MAKEFLAGS KELVANE_JOBS=$jobs "$root/tools/build-windows.sh" "$scratch/jobs-$jobs" \
    >"$scratch/stdout" 2>"$scratch/stderr" || status=$?
  [ "$status" -eq 2 ] || fail "KELVANE_JOBS=$jobs: exit status $status, not 2: $(cat "$scratch/stderr")"
  grep -q "^build-windows: KELVANE_JOBS" "$scratch/stderr" || fail "KELVANE_JOBS=$jobs: says '$(cat "$scratch/stderr")'"
  [ ! -e "$scratch/jobs-$jobs" ] || fail "KELVANE_JOBS=$jobs: made $scratch/jobs-$jobs"
done
echo "bad_input: ok"

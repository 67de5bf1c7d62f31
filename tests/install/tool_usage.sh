#!/usr/bin/env bash
# Every tool answers --help with its usage on standard output and status 0, and an option
# it does not know with a line naming it on standard error and status 2; either way it
# builds, installs and starts nothing. tools/run.sh refuses only unknown long options:
# the single-dash ones, and everything after --, are the program's (GLUT's) own. When its
# build fails, it shows the end of the build's log.
source "$(dirname "$0")/lib.sh"

# Whatever a tool could build, install or start with, standing in front of the real
# programs: each call is written down and fails.
shims=$scratch/shims
mkdir -p "$shims"
for program in cmake make cpack apt-get dpkg dpkg-query git Xvfb xdpyinfo wine wine64 makensis \
  x86_64-w64-mingw32-g++-posix aarch64-linux-gnu-g++ g++ ctest; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/called"\nexit 1\n' "$program" "$scratch" >"$shims/$program"
  chmod +x "$shims/$program"
done

# tool | first line of its usage (a pattern)
tools=(
  "tools/run.sh|^usage: tools/run.sh "
  "tools/capture.sh|^Usage: tools/capture.sh "
  "tools/build-windows.sh|^usage: tools/build-windows.sh "
  "tools/release.sh|^usage: tools/release.sh "
  "tools/test.sh|^usage: tools/test.sh "
  "tools/deps.sh|^usage: tools/deps.sh "
)
for row in "${tools[@]}"; do
  tool=${row%%|*} usage=${row#*|}
  # arguments | status | what it must say (stdout for the help, the first line of stderr else)
  for case in "--help|0|$usage" "--no-such-option|2|--no-such-option" "--no-such-option --help|2|--no-such-option"; do
    IFS='|' read -r arguments want says <<<"$case"
    read -ra arguments <<<"$arguments"
    rm -f "$scratch/called"
    run_headless env PATH="$shims:$PATH" KELVANE_BIN="$shims/no-program" "$REPO/$tool" "${arguments[@]}"
    what="$tool ${arguments[*]}"
    [ "$status" -eq "$want" ] || fail "$what: status $status, expected $want (stderr: $err)"
    if [ "$want" -eq 0 ]; then
      grep -qE -- "$says" <<<"$(head -n 1 <<<"$out")" || fail "$what: standard output does not start with its usage: $out"
      [ -z "$err" ] || fail "$what: wrote to standard error: $err"
    else
      [ -z "$out" ] || fail "$what: wrote to standard output: $out"
      head -n 1 <<<"$err" | grep -qF -- "$says" || fail "$what: the first line of standard error does not name $says: $err"
    fi
    [ ! -e "$scratch/called" ] || fail "$what: ran $(cat "$scratch/called")"
  done
done

# run.sh hands the rest to the program: a display that answers (xdpyinfo succeeds), and a
# program that writes down its arguments.
printf '#!/bin/sh\nexit 0\n' >"$shims/xdpyinfo"
cat >"$shims/kelvane" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >"$scratch/arguments"
EOF
chmod +x "$shims/kelvane"
# arguments given to run.sh | those the program gets
passed=(
  "-iconic -display :7|-iconic -display :7"
  "-h|-h"
  "-sync -- --help --x|-sync --help --x"
)
for row in "${passed[@]}"; do
  IFS='|' read -r arguments want <<<"$row"
  read -ra arguments <<<"$arguments"
  rm -f "$scratch/arguments"
  run_headless env PATH="$shims:$PATH" DISPLAY=:7 KELVANE_BIN="$shims/kelvane" "$REPO/tools/run.sh" "${arguments[@]}"
  [ "$status" -eq 0 ] || fail "tools/run.sh ${arguments[*]}: status $status: $err"
  got=$(tr '\n' ' ' <"$scratch/arguments" 2>/dev/null)
  [ "$got" = "$want " ] || fail "tools/run.sh ${arguments[*]}: the program got '$got', not '$want'"
done

# run.sh's own build, in a copy of the source where it fails: one line says it builds,
# and then the end of the build's log, which it keeps, says why.
copy=$scratch/source
mkdir -p "$copy"
git -C "$REPO" ls-files -z | tar -C "$REPO" --null --ignore-failed-read -T - -cf - | tar -C "$copy" -xf - ||
  fail "could not copy the source"
echo '#error planted in the run command test' >>"$copy/src/app/main.cpp"
run_headless env -u KELVANE_BIN "$copy/tools/run.sh"
[ "$status" -eq 1 ] || fail "run.sh with a build that fails: status $status, expected 1: $err"
[ -z "$out" ] || fail "run.sh with a build that fails wrote to standard output: $out"
[ "$(head -n 1 <<<"$err")" = "kelvane: building build/kelvane (log: build/run-build.log)" ] ||
  fail "run.sh does not say in one line that it builds: $err"
[ "$(sed -n 2p <<<"$err")" = "kelvane: the build failed; the end of $copy/build/run-build.log:" ] ||
  fail "run.sh does not say that the build failed and where its log is: $err"
grep -q 'planted in the run command test' <<<"$err" || fail "run.sh does not show why the build failed: $err"
grep -q 'planted in the run command test' "$copy/build/run-build.log" 2>/dev/null ||
  fail "run.sh kept no log of the build"
[ ! -e "$copy/build/kelvane" ] || fail "run.sh with a build that fails left a program"
echo "tool usage: ${#tools[@]} tools answer --help and refuse an unknown option; run.sh passes GLUT's" \
  "options on, and shows the end of its build's log when the build fails"

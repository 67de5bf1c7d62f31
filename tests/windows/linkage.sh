#!/usr/bin/env bash
# kelvane.exe needs only DLLs that every Windows has: freeglut, the C++ runtime, libgcc
# and winpthreads are linked in. And the program hands GLUT the C library's exit, as
# freeglut's Windows headers arrange: glutInit and glutCreateWindow become the forms
# that take it.
# Usage: linkage.sh kelvane.exe libkelvane_core.a
set -u
exe=$1
core=$2
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

dump=$(x86_64-w64-mingw32-objdump -p "$exe") || fail "objdump could not read $exe"
grep -q "file format pei-x86-64" <<<"$dump" || fail "$exe is not a 64-bit Windows program"
grep -q "Subsystem.*(Windows CUI)" <<<"$dump" || fail "$exe is not a console program"
dlls=$(sed -n 's/^\s*DLL Name: //p' <<<"$dump" | tr '[:upper:]' '[:lower:]' | sort)
[ -n "$dlls" ] || fail "objdump shows no DLL that $exe imports"
others=$(grep -vxE '(advapi32|gdi32|glu32|kernel32|msvcrt|opengl32|user32|winmm)\.dll' <<<"$dlls" | tr '\n' ' ')
[ -z "$others" ] || fail "$exe needs DLLs beyond the system's: $others"

symbols=$(x86_64-w64-mingw32-nm -A "$core") || fail "nm could not read $core"
window_object=$(grep -E ':[0-9a-f ]+ T _Z12createWindowRiPPc$' <<<"$symbols" | cut -d: -f2)
[ -n "$window_object" ] || fail "no createWindow in $core"
for name in __glutInitWithExit __glutCreateWindowWithExit; do
  grep -qE "^[^:]*:$window_object: +U $name\$" <<<"$symbols" || fail "createWindow does not call $name"
done
for name in glutInit glutCreateWindow; do
  grep -qE "^[^:]*:$window_object: +U $name\$" <<<"$symbols" && fail "createWindow calls $name, which passes GLUT no exit"
done
echo "linkage: ok"

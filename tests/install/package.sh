#!/usr/bin/env bash
# `cpack -G DEB` in the build folder makes a Debian package holding the program, its
# desktop entry and manual page, whose Depends name the package of every library the
# program links; the packaged program starts on an X display and ends with status 255
# on 'q' (quits_with_255.py, on a display of its own).
# Usage: package.sh BUILD-DIR
source "$(dirname "$0")/lib.sh"
build=$1

make_package "$build"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kelvane ] || fail "package name '$(field Package)'"
[ "$(field Section)" = games ] || fail "section '$(field Section)'"

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sort)
for want in ./usr/games/kelvane ./usr/share/applications/org.kelvane.Kelvane.desktop \
  ./usr/share/man/man6/kelvane.6.gz; do
  grep -qxF "$want" <<<"$files" || fail "package contents lack $want: $files"
done

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
program="$root/usr/games/kelvane"

# Every library the program links must come from a package that Depends names.
depends=$(field Depends)
names=$(echo "${depends//[,|]/$'\n'}" | sed -E 's/\(.*\)//; s/[[:space:]]//g' | grep .)
needed=$(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }')
[ -n "$needed" ] || fail "objdump found no linked library in $program"
for lib in $needed; do
  path=$(ldconfig -p | awk -v l="$lib" '$1 == l { print $NF; exit }')
  [ -n "$path" ] || fail "the linked library $lib is not on this machine"
  owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -n 1 | cut -d: -f1)
  [ -n "$owner" ] || owner=$(dpkg -S "$path" 2>/dev/null | head -n 1 | cut -d: -f1)
  [ -n "$owner" ] || fail "no package owns $path ($lib)"
  grep -qxF "$owner" <<<"$names" || fail "Depends ($depends) lacks $owner, which gives $lib"
done
# The three libraries a user needs for the window: GLUT, GLU and GL.
for want in libglut libglu1 'libgl1|libopengl0'; do
  grep -qE "^($want)" <<<"$names" || fail "Depends ($depends) names no $want"
done

desktop-file-validate "$root/usr/share/applications/org.kelvane.Kelvane.desktop" ||
  fail "the packaged desktop entry does not validate"

# The packaged program on a display, quit with 'q', by the window driver, which says
# what went wrong itself.
/usr/bin/python3 -B "$(dirname "$0")/quits_with_255.py" "$program"
status=$?
[ "$status" -eq 0 ] || fail "the packaged program on a display: status $status from quits_with_255.py" \
  "(1: the program failed it, 3: a tool broke; the reason is above)"
echo "package: $(basename "$deb"), Depends: $depends; its program quits with 255"

#!/usr/bin/env bash
# `cmake --install BUILD --prefix P` lays out a desktop program: the binary in P/bin, a
# valid desktop entry in P/share/applications and a manual page in P/share/man/man6
# that renders and lists the seven keys and the exit status.
# Usage: install_tree.sh BUILD-DIR
source "$(dirname "$0")/lib.sh"
build=$1
prefix="$scratch/prefix"

cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$scratch/install.log")"

# what | path under the prefix
expected=(
  "program|bin/kelvane"
  "desktop entry|share/applications/kelvane.desktop"
  "manual page|share/man/man6/kelvane.6.gz"
)
for row in "${expected[@]}"; do
  [ -f "$prefix/${row#*|}" ] || fail "no ${row%%|*} at ${row#*|}"
done
[ -x "$prefix/bin/kelvane" ] || fail "bin/kelvane is not executable"
cmp -s "$prefix/bin/kelvane" "$KELVANE_BIN" || fail "bin/kelvane is not the built program"
extra=$(cd "$prefix" && find . -type f | sort | grep -vxF -e ./bin/kelvane \
  -e ./share/applications/kelvane.desktop -e ./share/man/man6/kelvane.6.gz)
[ -z "$extra" ] || fail "unexpected files installed: $extra"

desktop="$prefix/share/applications/kelvane.desktop"
report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate has remarks: $report"
grep -qxE 'Categories=(.*;)?Game;(.*;)?' "$desktop" || fail "the desktop entry is not in the Game category"
grep -qxE 'Categories=(.*;)?(Amusement|Simulation|ArcadeGame);(.*;)?' "$desktop" ||
  fail "the desktop entry names no demo-like category"
grep -qx 'Exec=kelvane' "$desktop" || fail "the desktop entry does not start kelvane"
grep -qx 'Terminal=false' "$desktop" || fail "the desktop entry would open a terminal"

page=$(MANWIDTH=100 man --warnings -l "$prefix/share/man/man6/kelvane.6.gz" 2>"$scratch/man.err") ||
  fail "man -l cannot render the page: $(cat "$scratch/man.err")"
[ ! -s "$scratch/man.err" ] || fail "man warns: $(cat "$scratch/man.err")"
# section or key | what the page says of it
says=(
  "NAME|kelvane - "
  "KEYS|space +Draw one frame"
  "KEYS|2 +Orthographic view"
  "KEYS|3 +Perspective view"
  "KEYS|z +Zoom in"
  "KEYS|Z +Zoom out"
  "KEYS|a +Pause or resume"
  "KEYS|q +Quit"
  "EXIT STATUS|255 +The q key was pressed"
)
for row in "${says[@]}"; do
  section=${row%%|*} pattern=${row#*|}
  grep -qx "$section" <<<"$page" || fail "the manual page has no $section section"
  grep -qE "^ +$pattern" <<<"$page" || fail "the manual page does not say '$pattern'"
done
echo "install tree: files in place, desktop entry valid, manual page renders"

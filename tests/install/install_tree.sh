#!/usr/bin/env bash
# `cmake --install BUILD --prefix P` lays out a desktop game: the binary in P/games, a
# valid desktop entry in P/share/applications and a manual page in P/share/man/man6
# that renders with its keys (key_lists.py holds them to the program's table) and exit
# status. (desktop_metadata.sh checks the icons, the AppStream metadata and the copyright.)
# Usage: install_tree.sh BUILD-DIR
source "$(dirname "$0")/lib.sh"
build=$1
prefix="$scratch/prefix"

cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$scratch/install.log")"

# what | path under the prefix
expected=(
  "program|games/kelvane"
  "desktop entry|share/applications/org.kelvane.Kelvane.desktop"
  "manual page|share/man/man6/kelvane.6.gz"
  "metainfo|share/metainfo/org.kelvane.Kelvane.metainfo.xml"
  "scalable icon|share/icons/hicolor/scalable/apps/org.kelvane.Kelvane.svg"
  "48 pixel icon|share/icons/hicolor/48x48/apps/org.kelvane.Kelvane.png"
  "64 pixel icon|share/icons/hicolor/64x64/apps/org.kelvane.Kelvane.png"
  "128 pixel icon|share/icons/hicolor/128x128/apps/org.kelvane.Kelvane.png"
  "256 pixel icon|share/icons/hicolor/256x256/apps/org.kelvane.Kelvane.png"
  "copyright|share/doc/kelvane/copyright"
  "changelog|share/doc/kelvane/changelog.gz"
)
for row in "${expected[@]}"; do
  [ -f "$prefix/${row#*|}" ] || fail "no ${row%%|*} at ${row#*|}"
done
[ -x "$prefix/games/kelvane" ] || fail "games/kelvane is not executable"
cmp -s "$prefix/games/kelvane" "$KELVANE_BIN" || fail "games/kelvane is not the built program"
installed=()
for row in "${expected[@]}"; do installed+=(-e "./${row#*|}"); done
extra=$(cd "$prefix" && find . -type f | sort | grep -vxF "${installed[@]}")
[ -z "$extra" ] || fail "unexpected files installed: $extra"

desktop="$prefix/share/applications/org.kelvane.Kelvane.desktop"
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
  "KEYS|space +"
  "EXIT STATUS|255 +The q key was pressed"
)
for row in "${says[@]}"; do
  section=${row%%|*} pattern=${row#*|}
  grep -qx "$section" <<<"$page" || fail "the manual page has no $section section"
  grep -qE "^ +$pattern" <<<"$page" || fail "the manual page does not say '$pattern'"
done
echo "install tree: files in place, desktop entry valid, manual page renders"

#!/usr/bin/env bash
# The installer as a Windows user runs it, under Wine in a fresh prefix with a Wine
# server of its own: a silent install (/S) to a given folder and to the default one,
# what it put where (the program byte for byte the tested one, the README and the
# licence, the uninstaller, the Start-menu shortcut to the program with its icon, the
# entry in Apps & features), the installed program's window and its 'q' (255), and a
# silent uninstall that leaves no file, shortcut, folder or registry entry. The
# installer's exit status says little under /S, so only what it did counts.
# Run under tests/with-xvfb.sh.
# Usage: installer.sh kelvane-VERSION-win64-setup.exe kelvane.exe
source "$(dirname "$0")/lib.sh"
[ $# -eq 2 ] || fail "usage: installer.sh SETUP.exe kelvane.exe"
setup=$(realpath "$1")
exe=$(realpath "$2")
[ -f "$setup" ] || fail "no installer $setup: tools/build-windows.sh makes it"
wine_tool=installer.sh
source "$(dirname "$0")/wine_env.sh"

export WINEPREFIX=$session_tmp/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
stop_wineserver() { "$wineserver" -k 2>/dev/null; "$wineserver" -w 2>/dev/null; }
session_hooks+=(stop_wineserver)

# A Wine command, and then the end of everything it started (an uninstaller hands over
# to a copy of itself and returns at once).
in_wine() { # log command...
  local log=$session_tmp/$1 status=0
  shift
  timeout 120 "${wine_cmd[@]}" "$@" >"$log" 2>&1 || status=$?
  timeout 120 "$wineserver" -w || fail "Wine's server did not end after: $*"
  [ "$status" -ne 124 ] || fail "$* did not end within 120 s: $(tail -n 5 "$log")"
}
in_wine boot.log wineboot --init
drive=$WINEPREFIX/drive_c
[ -d "$drive/windows/system32" ] || fail "wineboot made no prefix: $(tail -n 5 "$session_tmp/boot.log")"

key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\kelvane'
vendor_key='HKLM\Software\The kelvane developers\kelvane'
menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/kelvane"

# The value of a registry entry, or nothing when there is none.
reg_value() { # key name
  "${wine_cmd[@]}" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
    awk -v name="$2" '$1 == name && $2 ~ /^REG_/ { sub(/^[ \t]*[^ \t]+[ \t]+REG_[A-Z_]+[ \t]+/, ""); print }'
}
key_exists() { "${wine_cmd[@]}" reg query "$1" >/dev/null 2>&1; }

# What a link file names, as Windows stores it: ANSI or UTF-16 text among binary fields.
link_strings() { { strings -a "$1"; strings -a -el "$1"; } | tr '\n' ' '; }

expect_installed() { # windows-folder unix-folder
  local win=$1 dir=$2 name value link
  for name in kelvane.exe README.txt LICENSE Uninstall.exe; do
    [ -f "$dir/$name" ] || fail "$win: no $name after the install; there is: $(ls "$dir" 2>&1)"
  done
  cmp -s "$dir/kelvane.exe" "$exe" || fail "$win: the installed kelvane.exe is not the one built and tested"
  cmp -s "$dir/LICENSE" "$(dirname "$0")/../../LICENSE" || fail "$win: the installed LICENSE is not the repository's"
  grep -q $'\r$' "$dir/README.txt" || fail "$win: README.txt has no Windows line ends"
  [ -f "$menu/kelvane.lnk" ] || fail "$win: no Start-menu shortcut in $menu: $(ls "$menu" 2>&1)"
  link=$(link_strings "$menu/kelvane.lnk")
  grep -qiF "${win}\\kelvane.exe" <<<"$link" || fail "$win: the shortcut does not start $win\\kelvane.exe: $link"
  while read -r name value; do
    [ "$(reg_value "$key" "$name")" = "$value" ] ||
      fail "$win: $name in $key is '$(reg_value "$key" "$name")', not '$value'"
  done <<VALUES
DisplayName kelvane 1.0.0
DisplayVersion 1.0.0
Publisher The kelvane developers
DisplayIcon $win\\kelvane.exe
UninstallString "$win\\Uninstall.exe"
VALUES
}

expect_gone() { # windows-folder unix-folder
  [ ! -e "$2" ] || fail "$1: left after the uninstall: $(find "$2")"
  [ ! -e "$menu" ] || fail "$1: the Start-menu folder is left after the uninstall: $(find "$menu")"
  ! key_exists "$key" || fail "$1: $key is left after the uninstall"
  ! key_exists "$vendor_key" || fail "$1: $vendor_key is left after the uninstall"
}

# The installed program, started as the shortcut starts it; 'q' ends it with 255.
expect_program_runs() { # windows-folder
  # The window of the program that ended may hand its id on to this one's.
  session_window=()
  proc_start installed "${wine_cmd[@]}" "$1\\kelvane.exe"
  kelvane_window installed
  kelvane_window=${session_window[installed]}
  win_wait_drawn "$session_tmp/installed.png"
  timeout 10 xdotool key --window "$kelvane_window" q 2>/dev/null
  local status
  status=$(proc_wait installed 20)
  [ "$status" = 255 ] || fail "$1: 'q' should end the installed program with 255, got: $status"
}

install_and_remove() { # windows-folder [installer options]
  local win=$1 dir
  shift
  dir=$drive/${win#C:\\}
  dir=${dir//\\//}
  in_wine install.log "$setup" /S "$@"
  expect_installed "$win" "$dir"
  expect_program_runs "$win"
  in_wine uninstall.log "$win\\Uninstall.exe" /S
  expect_gone "$win" "$dir"
  echo "installer: $win installed, ran and removed"
}

# /D= takes the rest of the command line as it stands, spaces and all, unquoted: as
# typed in a console. Wine quotes an argument with a space, so the words go apart.
install_and_remove 'C:\Games\kelvane test' '/D=C:\Games\kelvane' test
install_and_remove 'C:\Program Files\kelvane'
echo "installer: ok"

# shellcheck shell=bash
# What wine.sh and tests/display_pool.sh share: where Wine is, its settings, and the prefix
# that is set up once and then copied for each run (or once for each Wine desktop).
# Each failure ends the sourcing script with status 2 and one line on standard error.
wine_fail() { echo "${wine_tool:?}: $*" >&2; exit 2; }

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
[ -x "$wine" ] || wine_fail "Wine is not installed (tools/deps.sh windows installs wine64)"
wineserver=$(command -v wineserver || echo "$(dirname "$wine")/wineserver")
# Wine always with the same address-space layout. Debian's wine64 comes without Wine's
# preloader, which reserves the addresses Wine needs before anything else is mapped;
# with the layout randomised, now and then a mapping lands there first and Wine stops
# before the program starts ("failed to map the shared user data").
wine_cmd=(setarch -R "$wine")

# Silent, except for the errors that say why a program could not start or crashed.
export WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all,err+module,err+seh,err+process,err+server,err+virtual}
# No prompts to install Mono or Gecko: nothing here needs .NET or HTML.
export WINEDLLOVERRIDES="mscoree,mshtml="

# Sets the prefix up the first time; the other runs wait for that under a lock.
prefix_ready() { # prefix
  local prefix=$1
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -f "$prefix/.ready" ]; then
    rm -rf "$prefix"
    if ! { WINEPREFIX=$prefix "${wine_cmd[@]}" wineboot --init && WINEPREFIX=$prefix "$wineserver" -w; } \
      >"$prefix.boot.log" 2>&1; then
      exec 9>&-
      wine_fail "could not set up the Wine prefix $prefix (see $prefix.boot.log)"
    fi
    touch "$prefix/.ready"
  fi
  exec 9>&-
}

# A copy of the prefix: hard links for the DLLs and the rest that Wine only reads. The
# registry files are copied, as the Wine server writes straight into a file that has
# other links; the server's key file is the copy's own.
prefix_copy() { # prefix copy
  cp -al "$1/." "$2/" && rm -f "$2/wineserver" && cp --remove-destination "$1"/*.reg "$2/"
}

# The end of a prefix's Wine: every program of its server killed, then the server, and
# waited for (30 s at most). The server and Wine's services leave for sessions of their
# own, so the end of the caller's session does not reach them, and a server killed
# outright leaves its services waiting for ever on pipes they hold both ends of.
wine_stop() { # prefix
  WINEPREFIX=$1 "$wineserver" -k 2>/dev/null
  WINEPREFIX=$1 timeout 30 "$wineserver" -w 2>/dev/null
}

# A process's start time (clock ticks after boot), empty once it is gone: with its pid, it
# tells the process apart from a later one that gets the same pid.
process_start() { # pid
  local stat fields
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  read -ra fields <<<"${stat##*) }"
  echo "${fields[19]}"
}

# True while the process that started at START runs (a zombie has ended: its parent may
# be gone, and nothing reaps it).
process_alive() { # pid start
  local stat fields
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  read -ra fields <<<"${stat##*) }"
  [ "${fields[0]}" != Z ] && [ "${fields[19]}" = "$2" ]
}

# Run in the background, in the caller's session: once OWNER (started at OWNER_START) has
# ended, or when it is signalled (TERM, INT, HUP: whatever ends the session, such as the
# test driver, which ends each session it started), it ends the prefix's Wine (wine_stop)
# and removes FOLDER.
wine_keeper() { # owner owner-start prefix [folder]
  keeper_prefix=$3 keeper_folder=${4:-} keeper_sleep=""
  trap keeper_end TERM INT HUP
  while process_alive "$1" "$2"; do
    sleep 1 &
    keeper_sleep=$!
    wait "$keeper_sleep"
  done
  keeper_end
}

# shellcheck disable=SC2317 # run by wine_keeper's traps too
keeper_end() {
  trap '' TERM INT HUP
  [ -z "$keeper_sleep" ] || kill "$keeper_sleep" 2>/dev/null
  wine_stop "$keeper_prefix"
  [ -z "$keeper_folder" ] || rm -rf "$keeper_folder"
  exit 0
}

# A wine_keeper outside the caller's process tree and session, its output nowhere: ctest
# kills a test that runs past its time together with every descendant, and waits for
# whatever holds the test's output. It acts once OWNER has ended, however.
wine_keeper_apart() { # owner owner-start prefix [folder]
  # shellcheck disable=SC2016 # expanded by the keeper's shell
  setsid -f bash -c 'wine_tool=wine_keeper; source "$1"; shift; wine_keeper "$@"' wine_keeper \
    "${BASH_SOURCE[0]}" "$@" </dev/null >/dev/null 2>&1
}

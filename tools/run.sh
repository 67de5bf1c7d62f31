#!/usr/bin/env bash
# Builds the animation and runs it. Where no X display can be opened (a server, a
# container, CI), it runs it on a virtual display for a few seconds instead and saves a
# picture and a short animation of its window into the build folder.
#
# Usage and environment: tools/run.sh --help.
set -u
repo=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  cat <<'USAGE'
usage: tools/run.sh [--help] [GLUT options...]
       tools/run.sh --web
Builds the optimised program build/kelvane and runs it, passing it its arguments (GLUT's
options, which start with one dash: see the manual page kelvane(6)). Without an X display
it runs it on a virtual display for 3 s and saves a picture and an animation of its window.
  --web    builds the program for the browser (build-web) and serves its page on this
           machine only (127.0.0.1), on a free port, until Ctrl-C; prints the address
  --help   prints this and exits
Environment:
  KELVANE_BIN       runs that program instead of building build/kelvane
  KELVANE_OUT_DIR   where the pictures go without a display (default: the program's folder)
  KELVANE_LAUNCHER  a command put in front of the program (the sanitizer check)
  KELVANE_WEB_PAGE  with --web: serves that page folder instead of building one
USAGE
}

# Serves only the page's folder, only to this machine, from a port the system picks.
serve_web() {
  local page=${KELVANE_WEB_PAGE:-} log=$repo/build-web/run-build.log
  if [ -z "$page" ]; then
    "$repo/tools/deps.sh" web || exit 1
    page=$repo/build-web/page
    mkdir -p "$repo/build-web" || exit 1
    echo "kelvane: building the page in build-web (log: build-web/run-build.log)" >&2
    { { [ -f "$repo/build-web/CMakeCache.txt" ] ||
        cmake -S "$repo" -B "$repo/build-web" --toolchain "$repo/cmake/emscripten.cmake" -DCMAKE_BUILD_TYPE=Release \
          -DKELVANE_TESTS=OFF -DKELVANE_BENCHMARKS=OFF; } &&
      cmake --build "$repo/build-web" -j "$(nproc)" --target kelvane kelvane_page; } >"$log" 2>&1 || {
      echo "kelvane: the web build failed; the end of $log:" >&2
      tail -n 20 "$log" >&2
      exit 1
    }
  fi
  [ -f "$page/index.html" ] || { echo "kelvane: no page in $page" >&2; exit 1; }
  exec python3 -u -c '
import functools, http.server, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
print(f"kelvane: open http://127.0.0.1:{server.server_address[1]}/ in a browser with WebGL (Ctrl-C stops the server)", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
' "$page"
}

# Its own options are long ones; every other argument is the program's (GLUT's options
# have one dash), and so is everything after --.
program_args=()
while [ $# -gt 0 ]; do
  case $1 in
    --help) usage; exit 0 ;;
    --web)
      [ $# -eq 1 ] || { echo "kelvane: tools/run.sh --web takes no other arguments" >&2; exit 2; }
      serve_web ;;
    --) shift; program_args+=("$@"); break ;;
    --*) echo "kelvane: unknown option '$1' (see tools/run.sh --help; GLUT's options start with one dash)" >&2; exit 2 ;;
    *) program_args+=("$1") ;;
  esac
  shift
done
set -- "${program_args[@]}"

# One line while it builds; the build's output goes to a log, whose end is shown when it fails.
build() {
  local log=$repo/build/run-build.log
  "$repo/tools/deps.sh" run || exit 1
  mkdir -p "$repo/build" || exit 1
  echo "kelvane: building build/kelvane (log: build/run-build.log)" >&2
  { cmake -S "$repo" -B "$repo/build" -DCMAKE_BUILD_TYPE=Release &&
    cmake --build "$repo/build" -j "$(nproc)" --target kelvane; } >"$log" 2>&1 || {
    echo "kelvane: the build failed; the end of $log:" >&2
    tail -n 20 "$log" >&2
    exit 1
  }
}

# Prints why no X display can be used, or nothing when one can.
display_problem() {
  if [ -z "${DISPLAY:-}" ]; then
    echo "DISPLAY is not set"
  elif ! command -v xdpyinfo >/dev/null 2>&1; then
    : # Cannot tell without xdpyinfo; let the program try.
  elif ! timeout 5 xdpyinfo >/dev/null 2>&1; then
    echo "DISPLAY=$DISPLAY cannot be opened"
  fi
}

if [ -z "${KELVANE_BIN:-}" ]; then
  build
  KELVANE_BIN=$repo/build/kelvane
fi
export KELVANE_BIN

problem=$(display_problem)
if [ -z "$problem" ]; then
  # shellcheck disable=SC2086 # the launcher is a command line of its own
  exec ${KELVANE_LAUNCHER:-} "$KELVANE_BIN" "$@"
fi

out=${KELVANE_OUT_DIR:-$(dirname -- "$KELVANE_BIN")}
echo "kelvane: no X display could be opened ($problem); running it on a virtual display for 3 s and saving pictures of its window instead" >&2
exec "$repo/tools/capture.sh" -s 3 -n 30 -o "$out/kelvane" -- "$@"

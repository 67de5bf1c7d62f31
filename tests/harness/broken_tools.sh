#!/usr/bin/env bash
# The end-to-end checks fail when the tools they rely on fail, lie or print what cannot
# be read, and say which tool and what it said: each case puts a broken tool first on
# PATH and runs one end-to-end test, which must fail for that reason. And the picture
# checks do not depend on ImageMagick's compare or convert: with both broken, a test
# whose checks are all picture comparisons still passes.
# Runs under tests/with-xvfb.sh, with the e2e tests' environment.
set -u
here=$(dirname "$0")
source "$here/../e2e/lib.sh"
e2e=$here/../e2e
fake=$kelvane_scratch/fake
real_xdotool=$(command -v xdotool) || fail "xdotool is not installed"

# fake_tool NAME BODY: a tool of that name whose whole behaviour is the shell BODY.
fake_tool() {
  mkdir -p "$fake/$1"
  printf '#!/bin/sh\n%s\n' "$2" >"$fake/$1/$1"
  chmod +x "$fake/$1/$1"
}
# shellcheck disable=SC2016 # the bodies are expanded when the tool runs, not here
{
fake_tool xdotool-fails 'echo "Error: Can'\''t open display: (simulated)" >&2; exit 1'
fake_tool xdotool-garbage 'echo "zz top"; exit 0'
# Passes single keys and everything else on, and drops longer key sequences unsent.
fake_tool xdotool-drops "[ \"\$1\" = key ] && [ \$# -gt 6 ] && exit 0; exec $real_xdotool \"\$@\""
# Sends 's' for every 'a' it is asked to type.
fake_tool xdotool-swaps "[ \"\$1\" = key ] && { for arg; do shift; [ \"\$arg\" = a ] && arg=s; set -- \"\$@\" \"\$arg\"; done; }; exec $real_xdotool \"\$@\""
# Hangs on a window search (past the helper's 10 s), does the rest.
fake_tool xdotool-hangs "[ \"\$1\" = search ] && exec sleep 60; exec $real_xdotool \"\$@\""
# A readable picture of random pixels instead of the window.
fake_tool import-noise 'for last; do :; done; exec /usr/bin/python3 -c "import sys, numpy; from PIL import Image; Image.fromarray(numpy.random.default_rng().integers(0, 256, (480, 640, 3), dtype=numpy.uint8)).save(sys.argv[1], \"PNG\")" "$last"'
fake_tool import-fails 'echo "import: unable to read X window image (simulated)" >&2; exit 1'
fake_tool import-garbage 'for last; do :; done; echo "not a picture" >"$last"'
fake_tool import-nothing 'exit 0'
fake_tool xwininfo-fails 'echo "xwininfo: error: No such window (simulated)" >&2; exit 1'
fake_tool xprop-garbage 'echo "WM_NAME:  not found."'
fake_tool compare-fails 'echo "compare: simulated failure" >&2; exit 1'
fake_tool convert-fails 'echo "convert: simulated failure" >&2; exit 1'
}
# Imaging libraries that do not load: the picture checker breaks (status 3).
mkdir -p "$fake/no-numpy"
echo "raise ImportError('simulated: numpy is broken')" >"$fake/no-numpy/numpy.py"
# A checker that dies a second after it started, in the middle of the test's checks.
mkdir -p "$fake/dying-checker"
printf '%s\n' 'import os, threading' 't = threading.Timer(1.0, os._exit, (9,))' 't.daemon = True' 't.start()' \
  >"$fake/dying-checker/sitecustomize.py"
for tool in xdotool import xwininfo xprop compare convert; do
  for variant in "$fake"/"$tool"-*; do
    mv "$variant/${variant##*/}" "$variant/$tool"
  done
done

# case | broken tools (env:VAR=value sets the test's environment) | e2e test | status |
# what its message must say
cases=(
  "xdotool types other keys|xdotool-swaps|pause_step|1|the window received other keys than were sent \\(a\\): 0x61 got 0x73"
  "xdotool search hangs|xdotool-hangs|window|1|xdotool search did not finish within 10 s"
  "import shows noise|import-noise|pause_step|1|not a picture of the window"
  "the picture checker breaks|env:PYTHONPATH=$fake/no-numpy|pause_step|1|picture.py [a-z-]+ cannot judge \\(status 3\\): picture: cannot load the imaging libraries \\(simulated: numpy is broken\\)"
  "the picture checker dies|env:PYTHONPATH=$fake/dying-checker|pause_step|1|picture.py [a-z-]+ cannot judge \\(status 9\\): the checker ended without an answer"
  "xdotool fails|xdotool-fails|pause_step|1|xdotool search failed: Error: Can't open display"
  "xdotool prints garbage|xdotool-garbage|pause_step|1|xdotool search printed 'zz top', not window ids"
  "xdotool drops a key sequence|xdotool-drops|ignored_input|1|the window received 0 key presses, [0-9]+ were sent"
  "import fails|import-fails|pause_step|1|import failed \\(status 1\\): import: unable to read X window image"
  "import writes garbage|import-garbage|pause_step|1|not a readable picture"
  "import writes nothing|import-nothing|ignored_input|1|import wrote no picture of window"
  "xwininfo fails|xwininfo-fails|window|1|xwininfo failed \\(status 1\\): xwininfo: error: No such window"
  "xprop prints garbage|xprop-garbage|window|1|title: WM_NAME:  not found"
  "compare and convert fail|compare-fails convert-fails|pause_step|0|pause_step: ok"
)
failures=0
for row in "${cases[@]}"; do
  IFS='|' read -r name tools script want pattern <<<"$row"
  path=$PATH environment=()
  for tool in $tools; do
    if [[ $tool == env:* ]]; then environment+=("${tool#env:}"); else path=$fake/$tool:$path; fi
  done
  env PATH="$path" "${environment[@]}" timeout 150 bash "$e2e/$script.sh" >"$kelvane_scratch/out" 2>"$kelvane_scratch/err"
  got=$?
  said="$(cat "$kelvane_scratch/out" "$kelvane_scratch/err")"
  if [ "$got" != "$want" ]; then
    echo "FAIL: $name: $script ended with status $got, expected $want: $said" >&2
    failures=$((failures + 1))
  elif ! grep -Eq -- "$pattern" <<<"$said"; then
    echo "FAIL: $name: $script did not say /$pattern/: $said" >&2
    failures=$((failures + 1))
  else
    echo "ok: $name: $script -> status $got ($(grep -Em1 -- "$pattern" <<<"$said"))"
  fi
done
[ "$failures" -eq 0 ] || fail "$failures case(s) failed"
echo "broken tools: all cases passed"

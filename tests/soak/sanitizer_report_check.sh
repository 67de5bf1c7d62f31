#!/usr/bin/env bash
# The sanitizer report check (tests/sanitized.sh) sets aside the unloaded GL driver's
# leak reports and nothing else. A fixture with known leaks shows both sides: leaks
# allocated through our code fail the run, also when the driver's reports are there
# too, and a run whose only leaks are the driver's passes with the program's own exit
# status. Then the real program, after animating (bodies created and destroyed) and
# ending with 'q': no leak of ours, the bodies still in the field included, and 255.
# Runs in the sanitized tree under tests/with-xvfb.sh.
set -u
here=$(dirname "$0")
source "$here/../e2e/lib.sh"
source "$here/soak_lib.sh"
: "${KELVANE_SANITIZED:?}" "${KELVANE_LEAK_FIXTURE:?}" "${KELVANE_BIN:?}"

work=$kelvane_scratch
failures=0

# mode | status the check must give | text its report must contain
cases=(
  "clean|3|"
  "driver|255|set aside [1-9][0-9]* leak report"
  "ours|86|leak_fixture.cpp"
  "both|86|leak_fixture.cpp"
  "ours-x|86|leak_fixture.cpp"
  "ub|86|runtime error: .* is outside the range of representable values"
  "overflow|86|heap-buffer-overflow"
)
for row in "${cases[@]}"; do
  IFS='|' read -r mode want pattern <<<"$row"
  "$KELVANE_SANITIZED" "$KELVANE_LEAK_FIXTURE" "$mode" >"$work/out" 2>"$work/err"
  got=$?
  if [ "$got" != "$want" ]; then
    echo "FAIL: fixture '$mode': status $got, expected $want" >&2
    cat "$work/err" >&2
    failures=$((failures + 1))
  elif [ -n "$pattern" ] && ! grep -Eq "$pattern" "$work/err"; then
    echo "FAIL: fixture '$mode': the report does not mention /$pattern/" >&2
    cat "$work/err" >&2
    failures=$((failures + 1))
  else
    echo "ok: fixture '$mode' -> status $got"
  fi
done
# The clean run must not claim to have set anything aside.
"$KELVANE_SANITIZED" "$KELVANE_LEAK_FIXTURE" clean 2>"$work/err"
grep -q "set aside" "$work/err" && { echo "FAIL: a clean run reported driver leaks" >&2; failures=$((failures + 1)); }

# The real program: a few seconds of animation, a pause, single frames, then 'q'.
KELVANE_LAUNCHER=$KELVANE_SANITIZED
launch program "$KELVANE_BIN"
window=${session_window[program]}
err=$(proc_err program)
sleep 3
xdo key --window "$window" a sleep 0.2 key --window "$window" space space space sleep 0.2 \
  key --window "$window" a sleep 1
# Not judged by xdotool's status: the release can meet a window already gone.
xdotool key --window "$window" q 2>/dev/null
exit_status=$(proc_wait program 30)
if [ "$exit_status" != 255 ]; then
  echo "FAIL: the program ended with status $exit_status after 'q', expected 255" >&2
  cat "$err" >&2
  failures=$((failures + 1))
elif ! grep -q "set aside [1-9][0-9]* leak report" "$err"; then
  # The driver always leaves reports; without them LeakSanitizer did not run at all.
  echo "FAIL: no leak check ran at the program's exit" >&2
  cat "$err" >&2
  failures=$((failures + 1))
else
  echo "ok: the program ended with 255 and no leak of ours ($(grep -o 'set aside [0-9]*' "$err") from the driver)"
fi

[ "$failures" -eq 0 ] || fail "$failures case(s) failed"
echo "sanitizer report check: all cases passed"

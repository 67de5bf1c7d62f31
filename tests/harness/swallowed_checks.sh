#!/usr/bin/env bash
# No check can be swallowed. Statically: no shell script of the repository runs a
# judging helper where its failure would end only a subshell without the caller carrying
# the status (swallowed_checks.py says what that means), and a fixture with each way of
# doing it is caught line for line, and nothing else in it. At run time: a failure
# inside $(...), a pipeline or a background job ends the whole script with status 1 all
# the same.
set -u
here=$(cd "$(dirname "$0")" && pwd) || exit 1
repo=$(cd "$here/../.." && pwd) || exit 1
source "$repo/tools/lib/session.sh"
checker=$here/swallowed_checks.py
fixture=$here/fixtures/swallowing.sh
work=$session_tmp

# Every shell script, as harness.shellcheck finds them, without the fixtures.
source "$here/shell_scripts.sh"
repo_shell_scripts "$repo"
kept=()
for file in "${scripts[@]}"; do
  [[ $file == tests/harness/fixtures/* ]] || kept+=("$file")
done
scripts=("${kept[@]}")
cd "$repo" || exit 1
[ ${#scripts[@]} -ge 20 ] || fail "only ${#scripts[@]} shell scripts found in $repo"

"$checker" "${scripts[@]}" >"$work/repo.out" 2>"$work/repo.err"
status=$?
[ "$status" -eq 0 ] || fail "checks whose status a script can lose (status $status):
$(cat "$work/repo.out" "$work/repo.err")"
echo "ok: ${#scripts[@]} scripts, no check whose failure can be lost"

# The fixture: the lines marked "swallowed", and only those.
want=$(grep -n '# swallowed$' "$fixture" | cut -d: -f1 | tr '\n' ' ')
[ -n "$want" ] || fail "the fixture marks no line"
"$checker" --defs tools/lib/session.sh --defs tests/install/lib.sh "$fixture" \
  >"$work/fixture.out" 2>"$work/fixture.err"
status=$?
[ "$status" -eq 1 ] || fail "the fixture: status $status, expected 1: $(cat "$work/fixture.err")"
got=$(sed -E 's/^[^:]+:([0-9]+): .*/\1/' "$work/fixture.out" | tr '\n' ' ')
[ "$got" = "$want" ] || fail "the fixture: lines '$got' reported, expected '$want': $(cat "$work/fixture.out")"
echo "ok: the fixture's $(wc -w <<<"$want") swallowed checks caught, its other lines not"

"$checker" "$work/no-such-script.sh" >/dev/null 2>&1
status=$?
[ "$status" -eq 2 ] || fail "a missing script: status $status, expected 2"

# At run time. case | the body of a small script
# shellcheck disable=SC2016 # the bodies run in the small script, not here
cases=(
  'in $(...)|x=$(fail "inside"); echo "went on"'
  'in a pipeline|fail "inside" | cat; echo "went on"'
  'in a background job|{ fail "inside"; } & wait; echo "went on"'
  'in a nested $(...)|x=$(echo "$(fail "inside")"); echo "went on"'
)
for row in "${cases[@]}"; do
  name=${row%%|*} body=${row#*|}
  printf 'set -u\nsource %q\n%s\n' "$repo/tools/lib/session.sh" "$body" >"$work/case.sh"
  timeout 20 bash "$work/case.sh" >"$work/case.out" 2>"$work/case.err"
  status=$?
  [ "$status" -eq 1 ] || fail "a failure $name: status $status, expected 1: $(cat "$work/case.out" "$work/case.err")"
  grep -q "went on" "$work/case.out" && fail "a failure $name: the script went on"
  grep -q "FAIL: inside" "$work/case.err" || fail "a failure $name: its message is lost: $(cat "$work/case.err")"
  echo "ok: a failure $name ends the script with status 1"
done
echo "swallowed checks: all cases passed"

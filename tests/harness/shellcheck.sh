#!/usr/bin/env bash
# Runs shellcheck on every shell script of the repository: the files ending in .sh and those
# whose first line names a shell. Fails on any finding, and when shellcheck itself fails
# to run or no script is found. Settings in the repository's .shellcheckrc.
set -u
repo=$(cd "$(dirname "$0")/../.." && pwd) || exit 1
cd "$repo" || exit 1
command -v shellcheck >/dev/null || { echo "FAIL: shellcheck is not installed (tools/deps.sh test)" >&2; exit 1; }

source "$repo/tests/harness/shell_scripts.sh"
repo_shell_scripts "$repo"
[ ${#scripts[@]} -gt 0 ] || { echo "FAIL: no shell scripts found in $repo" >&2; exit 1; }

findings=$(shellcheck -f gcc "${scripts[@]}" 2>&1)
status=$?
if [ "$status" -ne 0 ] || [ -n "$findings" ]; then
  echo "$findings" >&2
  echo "FAIL: shellcheck (status $status) on ${#scripts[@]} scripts: $(grep -c . <<<"$findings") finding(s)" >&2
  exit 1
fi
echo "shellcheck: ${#scripts[@]} scripts, no findings"

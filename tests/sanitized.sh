#!/usr/bin/env bash
# Runs a command built with ASan+UBSan and judges its sanitizer reports.
#
# Leak detection stays on. The GL driver (Mesa's DRI module) is unloaded while the
# process exits, before LeakSanitizer looks; the driver's own allocations then show
# up with stacks that end in "<unknown module>" and cannot be traced further. Those,
# and only those, are set aside here: a leak whose stack has an unknown-module frame
# and no frame in this repository's code. Every other leak, every AddressSanitizer
# error and every UBSan runtime error fails the run.
#
# The sanitizers are told to keep the program's own exit status (exitcode=0), so a
# caller still sees, say, the 255 of the quit key; this script turns any fatal report
# into a non-zero status of its own.
set -u
repo=$(cd "$(dirname "$0")/.." && pwd)
logdir=$(mktemp -d)
trap 'rm -rf "$logdir"' EXIT

export ASAN_OPTIONS="detect_leaks=1:exitcode=0:log_path=$logdir/report:${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="exitcode=0:${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$logdir/report:${UBSAN_OPTIONS:-}"

"$@"
status=$?

shopt -s nullglob
reports=("$logdir"/report*)
[ ${#reports[@]} -eq 0 ] && exit "$status"

verdict=$(awk -v repo="$repo" '
  function flush() {
    if (!inleak) return
    if (unknown && !ours) { driver++ } else { printf "%s", block; bad++ }
    inleak = 0; block = ""
  }
  /(Direct|Indirect) leak of/ { flush(); inleak = 1; unknown = 0; ours = 0; block = $0 "\n"; next }
  inleak && /^[[:space:]]*#[0-9]+ / {
    block = block $0 "\n"
    if ($0 ~ /<unknown module>/) unknown = 1
    if (index($0, repo "/src/") || index($0, repo "/tests/") || index($0, repo "/bench/")) ours = 1
    next
  }
  inleak { flush() }
  /ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer: [^d]/ { printf "%s\n", $0; bad++ }
  END { flush(); printf "SANITIZED driver=%d bad=%d\n", driver, bad }
' "${reports[@]}")

summary=${verdict##*$'\n'}
details=${verdict%"$summary"}
driver=$(sed -E 's/.*driver=([0-9]+).*/\1/' <<<"$summary")
bad=$(sed -E 's/.*bad=([0-9]+).*/\1/' <<<"$summary")
if [ "$bad" -gt 0 ]; then
  echo "sanitized: $bad fatal report(s):" >&2
  printf '%s' "$details" >&2
  cat "${reports[@]}" >&2
  exit 86
fi
[ "$driver" -gt 0 ] && echo "sanitized: set aside $driver leak report(s) from the unloaded GL driver" >&2
exit "$status"

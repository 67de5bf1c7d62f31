#!/usr/bin/env bash
# Runs a command built with ASan+UBSan and judges its sanitizer reports.
# Usage: sanitized.sh command args...; exits with the command's own status, or 86 when
# a report is fatal.
#
# Leak detection stays on. The GL driver (Mesa's DRI module) is unloaded while the
# process exits, before LeakSanitizer looks; the driver's own allocations then show
# up with stacks that end in "<unknown module>" and cannot be traced further. Those,
# and only those, are set aside here: a leak whose stack has an unknown-module frame
# and no frame in this repository's code. Every other leak, every AddressSanitizer
# error and every UBSan runtime error fails the run.
#
# The reports are written unsymbolized (symbolize=0) and symbolized here afterwards.
# The sanitizers' own symbolizer maps library files into the process while it writes
# the report, and those mappings can land where the driver used to be: its frames
# then come out as frames of whatever library file was mapped there (seen as
# libX11+0xb547, libGLdispatch+0x547, ...), and would pass for a live library's leak.
# Unsymbolized, a frame in the unloaded driver is always "<unknown module>".
#
# The sanitizers are told to keep the program's own exit status (exitcode=0), so a
# caller still sees, say, the 255 of the quit key; this script turns any fatal report
# into a status of its own, 86.
#
# UBSan, linked in with ASan, writes its reports to standard error whatever log_path
# says, and ends the program with status 1; a caller that expects a non-zero status
# could take that for success. So the program's standard error is passed through and
# also read for reports.
set -u
repo=$(cd "$(dirname "$0")/.." && pwd)
logdir=$(mktemp -d)
trap 'rm -rf "$logdir"' EXIT
# A signal to this script is passed on to the program, and its reports are still read
# once it has ended: a run ended from outside is judged as any other (a program ended by
# a signal runs no leak check, and that is noted).
child=""
trap '[ -n "$child" ] && kill -TERM "$child" 2>/dev/null' TERM
trap '[ -n "$child" ] && kill -HUP "$child" 2>/dev/null' HUP
trap '[ -n "$child" ] && kill -INT "$child" 2>/dev/null' INT

# KELVANE_SANITIZED_LOG: a file that gets one line per run, saying whether its leak
# check ran and was read, for a harness that counts the runs it judged.
note_run() { [ -z "${KELVANE_SANITIZED_LOG:-}" ] || echo "$*" >>"$KELVANE_SANITIZED_LOG"; }

export ASAN_OPTIONS="detect_leaks=1:exitcode=0:symbolize=0:log_path=$logdir/report:${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="exitcode=0:symbolize=0:${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:symbolize=0:log_path=$logdir/report:${UBSAN_OPTIONS:-}"

exec 3> >(exec tee "$logdir/stderr" >&2)
tee_pid=$!
# In the background so that a trapped signal interrupts the wait, not the program; with
# the script's own standard input, which a background command would not get.
"$@" 2>&3 3>&- 0<&0 &
child=$!
while :; do
  wait "$child"
  status=$?
  kill -0 "$child" 2>/dev/null || break
done
child=""
exec 3>&-
# Statuses above 128 up to 128 + the highest signal are a signal's; 255 is exit(-1).
leak_check="leak check read"
if [ "$status" -gt 128 ] && [ "$status" -le 192 ]; then
  leak_check="no leak check: the program was ended by SIG$(kill -l $((status - 128)) 2>/dev/null || echo $((status - 128)))"
fi
# The copy is complete once tee has seen the pipe close; a background child of the
# program that keeps standard error open must not hold this script up for long.
for _ in $(seq 1 100); do kill -0 "$tee_pid" 2>/dev/null || break; sleep 0.05; done

shopt -s nullglob
reports=("$logdir"/report*)
grep -qs "LeakSanitizer has encountered a fatal error" "${reports[@]}" "$logdir/stderr" &&
  leak_check="no leak check: LeakSanitizer itself failed"
# A LeakSanitizer that fails itself (its tracer crashed) ends the program with status 0
# and checked nothing: that is a fatal report too, not a pass.
if [ ${#reports[@]} -eq 0 ] && ! grep -qE "runtime error:|LeakSanitizer has encountered a fatal error" "$logdir/stderr"; then
  note_run "$leak_check"
  exit "$status"
fi
reports+=("$logdir/stderr")

# "module+0xoffset<TAB>function at file:line" for every frame in a module still loaded.
grep -ohE '\(/[^()]+\+0x[0-9a-f]+\)' "${reports[@]}" | tr -d '()' | sort -u |
  awk '{ split($0, p, "+"); offsets[p[1]] = offsets[p[1]] " " p[2] }
       END { for (m in offsets) print m offsets[m] }' |
  while read -r module offsets; do
    # shellcheck disable=SC2086 # one word per offset
    paste <(printf "$module+%s\n" $offsets) <(addr2line -Cfpe "$module" $offsets 2>/dev/null)
  done >"$logdir/symbols"

# The symbols first: by its name, as an empty symbol file has no lines to tell it by.
symbolized() {
  awk -F'\t' 'FILENAME == ARGV[1] { symbol[$1] = $2; next }
    match($0, /\(\/[^()]+\+0x[0-9a-f]+\)/) {
      key = substr($0, RSTART + 1, RLENGTH - 2)
      if (key in symbol) $0 = $0 " in " symbol[key]
    }
    { print }' "$logdir/symbols" "$@"
}

# When the X server goes away or refuses a request (the window destroyed under the
# program), Xlib's default handlers end the program from inside whatever X call was
# waiting for a reply, and what that call had allocated so far is never freed: a leak
# whose every frame but the allocator's is in Xlib or its extensions. Only after such an
# ending are those leaks set aside, and only with no frame of ours.
broken=0
grep -qE '^(X connection to .* broken|X Error of failed request)' "$logdir/stderr" && broken=1

verdict=$(symbolized "${reports[@]}" | awk -v repo="$repo" -v broken="$broken" '
  function flush() {
    if (!inleak) return
    if (unknown && !ours) { driver++ }
    else if (broken && xlib && !other && !ours) { cut++ }
    else { printf "%s", block; bad++ }
    inleak = 0; block = ""
  }
  /(Direct|Indirect) leak of/ { flush(); inleak = 1; unknown = 0; ours = 0; xlib = 0; other = 0; block = $0 "\n"; next }
  inleak && /^[[:space:]]*#[0-9]+ / {
    block = block $0 "\n"
    if ($0 ~ /<unknown module>/) unknown = 1
    if (index($0, repo "/src/") || index($0, repo "/tests/") || index($0, repo "/bench/")) ours = 1
    if ($0 ~ /\/lib(X11|Xext|xcb)[^\/]*\.so/) xlib = 1
    else if ($0 !~ /\/libasan\.so/) other = 1
    next
  }
  inleak { flush() }
  /ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer: [^d]|LeakSanitizer has encountered a fatal error/ { printf "%s\n", $0; bad++ }
  END { flush(); printf "SANITIZED driver=%d cut=%d bad=%d\n", driver, cut, bad }
')

summary=${verdict##*$'\n'}
details=${verdict%"$summary"}
driver=$(sed -E 's/.*driver=([0-9]+).*/\1/' <<<"$summary")
cut=$(sed -E 's/.*cut=([0-9]+).*/\1/' <<<"$summary")
bad=$(sed -E 's/.*bad=([0-9]+).*/\1/' <<<"$summary")
if [ "$bad" -gt 0 ]; then
  echo "sanitized: $bad fatal report(s):" >&2
  printf '%s' "$details" >&2
  echo "sanitized: the reports in full, symbolized:" >&2
  symbolized "${reports[@]}" >&2
  note_run "$leak_check: $bad fatal report(s)"
  exit 86
fi
[ "$driver" -gt 0 ] && echo "sanitized: set aside $driver leak report(s) from the unloaded GL driver" >&2
[ "$cut" -gt 0 ] && echo "sanitized: set aside $cut leak report(s) of an X call cut short by the lost X connection" >&2
note_run "$leak_check"
exit "$status"

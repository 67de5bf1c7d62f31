#!/usr/bin/env bash
# The built WebAssembly modules round every float operation as the source says: no fused
# multiply-add (f32/f64 fma, SIMD fma or fms) and no relaxed SIMD operation, whose results
# may differ between machines. Read with binaryen's wasm-dis. A module must show the
# program's float arithmetic (f32.mul), so that an empty or foreign file does not pass.
# Then the check itself: a module made here with a relaxed fused multiply-add must fail it.
# Usage: exact_module.sh MODULE.wasm...
# Status: 0 all exact; 1 a module is not; 3 the check could not run (no wasm-dis).
set -u
[ $# -gt 0 ] || { echo "usage: exact_module.sh MODULE.wasm..." >&2; exit 3; }
for tool in wasm-dis wasm-as; do
  command -v "$tool" >/dev/null || { echo "BROKEN: no $tool (tools/deps.sh web: binaryen)" >&2; exit 3; }
done
inexact='\.(fma|fms|qfma|qfms|relaxed_[a-z_0-9]+)\b|relaxed'
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-module.XXXXXX") || exit 3
trap 'rm -rf "$scratch"' EXIT

# Status 0 exact, 1 not (the operations found on stderr), 3 unreadable.
judge() { # module
  local text found
  text=$(wasm-dis --all-features "$1" 2>"$scratch/err") || {
    echo "BROKEN: wasm-dis cannot read $1: $(head -c 300 "$scratch/err")" >&2
    return 3
  }
  found=$(grep -oE "$inexact" <<<"$text" | sort | uniq -c | tr -s ' \n' ' ')
  if [ -n "$found" ]; then
    echo "$1: inexact operations:$found" >&2
    return 1
  fi
  grep -q 'f32\.mul' <<<"$text" || { echo "$1: no f32.mul: not a module of the program" >&2; return 1; }
  return 0
}

failed=0
for module in "$@"; do
  judge "$module"
  case $? in
    0) echo "$module: exact ($(wc -c <"$module") bytes)" ;;
    1) failed=1 ;;
    *) exit 3 ;;
  esac
done

# The check can fail: a relaxed fused multiply-add beside the program's own arithmetic.
cat >"$scratch/planted.wat" <<'WAT'
(module
 (func $f (param $a v128) (param $b v128) (param $c v128) (param $x f32) (result v128)
  (drop (f32.mul (local.get $x) (local.get $x)))
  (f32x4.relaxed_fma (local.get $a) (local.get $b) (local.get $c)))
 (export "f" (func $f)))
WAT
wasm-as --all-features "$scratch/planted.wat" -o "$scratch/planted.wasm" 2>"$scratch/err" ||
  { echo "BROKEN: wasm-as cannot make the planted module: $(head -c 300 "$scratch/err")" >&2; exit 3; }
if judge "$scratch/planted.wasm" 2>/dev/null; then
  echo "FAIL: a module with a relaxed fused multiply-add passed the check" >&2
  exit 1
fi
[ "$failed" -eq 0 ] || { echo "FAIL: a built module has inexact operations (see above)" >&2; exit 1; }
echo "exact_module: $# module(s) exact; the planted one is caught"

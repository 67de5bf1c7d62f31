#!/usr/bin/env bash
# Two test trees running at once draw their X displays from the same numbers and never
# collide: a dozen tests at once, half of each "tree" (two separate process trees, each
# with its own temporary folder), half of them asking for a fixed number in the range
# the capture and run-command tests use (tools/lib/display_number.sh), half letting Xvfb
# pick one (-displayfd). Each starts its server, marks the server's root window with its
# own name, waits for all the others to do the same, and then must still find its own
# mark there and nothing refused.
set -u
here=$(dirname "$0")
source "$here/../../tools/lib/session.sh"
work=$session_tmp

# One test: its server, its mark, the wait for the others, its mark read back.
cat >"$work/one.sh" <<'ONE'
set -u
source "$1/tools/lib/session.sh"
source "$1/tools/lib/display_number.sh"
name=$2 ready=$3 count=$4
if [[ $name == *fixed* ]]; then
  number=$(display_reserve 140 199) || fail "$name: no display number free"
  xvfb_start -s 64x64x24 -n "$number"
else
  xvfb_start -s 64x64x24
fi
checked xprop -root -f KELVANE_OWNER 8s -set KELVANE_OWNER "$name"
echo "$DISPLAY" >"$ready/$name"
for ((i = 0; i < 1200; i++)); do
  [ "$(find "$ready" -type f | wc -l)" -ge "$count" ] && break
  sleep 0.05
done
owner=$(checked xprop -root KELVANE_OWNER) || exit 1
[ "$owner" = "KELVANE_OWNER(STRING) = \"$name\"" ] || fail "$name: display $DISPLAY is marked $owner"
echo "$name $DISPLAY"
ONE

ready=$work/ready
mkdir -p "$ready"
per_tree=6
count=$((2 * per_tree))
pids=()
for tree in a b; do
  # A tree of its own: its own temporary folder, as each build tree's tests have.
  mkdir -p "$work/tree-$tree"
  for ((i = 0; i < per_tree; i++)); do
    kind=picked
    ((i % 2 == 0)) && kind=fixed
    TMPDIR=$work/tree-$tree bash "$work/one.sh" "$here/../.." "$tree-$kind-$i" "$ready" "$count" \
      >"$work/$tree-$i.out" 2>"$work/$tree-$i.err" &
    pids+=($!)
  done
done
bad=0
for pid in "${pids[@]}"; do wait "$pid" || bad=1; done
said=$(cat "$work"/*.err)
[ "$bad" -eq 0 ] || fail "a test's display collided or failed: $said"
displays=$(cut -d' ' -f2 "$work"/*.out | sort)
[ "$(wc -l <<<"$displays")" -eq "$count" ] || fail "not $count displays: $displays $said"
[ -z "$(uniq -d <<<"$displays")" ] || fail "a display was used twice: $(uniq -d <<<"$displays")"
echo "displays apart: $count tests of two trees at once on $(tr '\n' ' ' <<<"$displays")"

#!/usr/bin/env bash
# tools/release.sh when it must not go on: an option it does not know (its usage on
# standard error, status 2), a working tree with changes that are not committed, and a
# tool that is missing (the NSIS compiler, the cross compiler). Each refusal is one line
# that says what to do, a non-zero status, and no build-release/ afterwards, even where
# an earlier release had left one. -h prints the usage on standard output.
# Usage: refusals.sh
source "$(dirname "$0")/lib.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
clone=$scratch/kelvane
clone_head "$clone"
usage="usage: tools/release.sh [-h|--help]"

run_release() { # name [PATH] -- args...
  local name=$1 path=$2
  shift 3
  status=0
  (cd "$clone" && env PATH="$path" tools/release.sh "$@") >"$scratch/$name.out" 2>"$scratch/$name.err" || status=$?
  out=$(cat "$scratch/$name.out")
  err=$(cat "$scratch/$name.err")
}

# A complete-looking release left by an earlier run.
stale_release() {
  mkdir -p "$clone/build-release" && echo stale >"$clone/build-release/SHA256SUMS"
}

expect_nothing_left() { # name
  [ ! -e "$clone/build-release" ] || fail "$1: build-release/ is left: $(ls "$clone/build-release")"
  local partial
  partial=$(find "$clone" -maxdepth 1 -name 'build-release.partial*')
  [ -z "$partial" ] || fail "$1: a temporary folder is left: $partial"
}

expect_refusal() { # name text-the-one-line-holds
  [ "$status" -ne 0 ] || fail "$1: status 0"
  [ "$status" -ne 2 ] || fail "$1: status 2 is for bad options"
  [ -z "$out" ] || fail "$1: printed on standard output: $out"
  [ "$(wc -l <"$scratch/$1.err")" -eq 1 ] || fail "$1: not one line on standard error: $err"
  grep -qF "$2" <<<"$err" || fail "$1: the line does not say '$2': $err"
  expect_nothing_left "$1"
}

for args in --frobnicate -x "--help extra"; do
  # shellcheck disable=SC2086 # the case's words are the arguments
  run_release unknown "$PATH" -- $args
  [ "$status" -eq 2 ] || fail "'$args': status $status, not 2"
  [ -z "$out" ] || fail "'$args': printed on standard output: $out"
  [ "$(tail -n 1 <<<"$err")" = "$usage" ] || fail "'$args': the usage is not on standard error: $err"
  grep -q "^release: unknown" <<<"$err" || fail "'$args': the first line does not name what is unknown: $err"
done
for args in -h --help; do
  run_release help "$PATH" -- "$args"
  if [ "$status" -ne 0 ] || [ "$out" != "$usage" ] || [ -n "$err" ]; then
    fail "'$args': status $status, standard output '$out', standard error '$err'"
  fi
done

# A changed file, then a new one: each is a change that is not committed.
stale_release
echo "# changed" >>"$clone/README.md"
run_release changed "$PATH" --
expect_refusal changed "not committed; commit them or put them aside (git stash -u)"
git -C "$clone" checkout -q README.md
stale_release
touch "$clone/new-file"
run_release untracked "$PATH" --
expect_refusal untracked "not committed; commit them or put them aside (git stash -u)"
rm "$clone/new-file"

# Every program on PATH but one, through a folder of links.
path_without() { # tool
  local dir=$scratch/without-$1 entry
  mkdir -p "$dir"
  IFS=: read -ra entries <<<"$PATH"
  for entry in "${entries[@]}"; do
    [ -d "$entry" ] || continue
    find "$entry" -maxdepth 1 \( -type f -o -type l \) -perm -u+x -printf '%f\n' | while read -r tool; do
      [ "$tool" = "$1" ] || [ -e "$dir/$tool" ] || ln -s "$entry/$tool" "$dir/$tool"
    done
  done
  echo "$dir"
}
while read -r tool package; do
  stale_release
  run_release "no-$tool" "$(path_without "$tool")" --
  expect_refusal "no-$tool" "no $tool; install the Debian package $package"
done <<CASES
makensis nsis
x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
CASES
echo "refusals: ok"

#!/usr/bin/env bash
# The package `cpack -G DEB` makes passes Debian's checker: `lintian --pedantic
# --display-info` reports nothing. It holds the program in /usr/games, the copyright and
# the changelog, and the program is built the way Debian hardens its packages.
# Usage: debian_package.sh BUILD-DIR (an optimised, unsanitized tree)
source "$(dirname "$0")/lib.sh"
build=$1

for tool in lintian readelf dpkg-deb; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (tools/deps.sh test)"
done
make_package "$build"

# lintian prints its tags on standard output; as root it also warns on standard error
# that it runs as root, which says nothing about the package.
lintian --pedantic --display-info "$deb" >"$scratch/lintian.out" 2>"$scratch/lintian.err"
status=$?
[ ! -s "$scratch/lintian.out" ] || fail "lintian reports: $(cat "$scratch/lintian.out")"
[ "$status" -eq 0 ] || fail "lintian failed with status $status: $(cat "$scratch/lintian.err")"
noise=$(grep -vxF 'running with root privileges is not recommended!' "$scratch/lintian.err")
[ -z "$noise" ] || fail "lintian says on standard error: $noise"

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }')
for want in ./usr/games/kelvane ./usr/share/doc/kelvane/copyright \
  ./usr/share/doc/kelvane/changelog.gz; do
  grep -qxF "$want" <<<"$files" || fail "the package lacks $want: $files"
done
if grep -q '^\./usr/bin/' <<<"$files"; then fail "the package installs into /usr/bin: $files"; fi

root="$scratch/root"
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb cannot unpack $deb"
program="$root/usr/games/kelvane"
headers=$(readelf -W --file-header --program-headers --dynamic "$program" 2>&1) ||
  fail "readelf cannot read the packaged program: $headers"
symbols=$(readelf -W --dyn-syms "$program" 2>&1) || fail "readelf cannot list symbols: $symbols"
sections=$(readelf -W --section-headers "$program" 2>&1) || fail "readelf cannot list sections: $sections"
# what | readelf listing | extended regular expression it must (+) or must not (-) match
hardening=(
  "position-independent|headers|+Type: +DYN "
  "read-only relocations|headers|+GNU_RELRO"
  "immediate binding|headers|+\\(FLAGS\\) +BIND_NOW"
  "stack protector|symbols|+ __stack_chk_fail\\b"
  "no compiler notes in .comment|sections|- \\.comment "
)
# A cross build's package too is for its program's architecture, with the Depends that
# dpkg-shlibdeps read from that architecture's libraries.
machine=$(sed -n 's/^ *Machine: *//p' <<<"$headers")
case $machine in
  "Advanced Micro Devices X86-64") want_arch=amd64 ;;
  AArch64) want_arch=arm64 ;;
  *) fail "the packaged program is for '$machine', which names no Debian architecture known here" ;;
esac
arch=$(dpkg-deb -f "$deb" Architecture) || fail "dpkg-deb cannot read the package's architecture"
[ "$arch" = "$want_arch" ] || fail "the package is for $arch, its program for $machine ($want_arch)"
depends=$(dpkg-deb -f "$deb" Depends) || fail "dpkg-deb cannot read the package's dependencies"
depended=$(sed 's/ *([^)]*)//g; s/ *[|,] */\n/g' <<<"$depends")
for lib in libc6 libglut3.12 libstdc++6; do
  grep -qxF "$lib" <<<"$depended" || fail "the package does not depend on $lib: '$depends'"
done
for row in "${hardening[@]}"; do
  IFS='|' read -r what listing rule <<<"$row"
  if grep -qE -- "${rule:1}" <<<"${!listing}"; then found=+; else found=-; fi
  [ "$found" = "${rule:0:1}" ] || fail "the packaged program is not built with $what"
done
echo "debian package: $(basename "$deb") passes lintian --pedantic, holds /usr/games/kelvane, hardened, for $arch"

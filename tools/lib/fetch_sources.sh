#!/usr/bin/env bash
# Fetches Debian source packages, unpacked with Debian's patches, into a folder of the
# caller's (a build folder, never the source tree), the way tools/build-windows.sh fetches
# freeglut: apt with a private list of sources and private state and caches inside that
# folder, so the machine's apt configuration is not touched and its lock is never taken;
# apt checks the archive's signatures and the files' checksums. Each package is fetched
# once: its stamp (holding the source's version) is written only after it was unpacked,
# so a failed or cut-off run leaves nothing that a later run takes for finished.
#
# Usage: tools/lib/fetch_sources.sh FOLDER PACKAGE...
#   FOLDER/src/PACKAGE     the unpacked source
#   FOLDER/PACKAGE.stamp   its version, once it is complete
# Environment: KELVANE_DEBIAN_MIRROR (default http://deb.debian.org/debian).
set -u
usage="usage: tools/lib/fetch_sources.sh FOLDER PACKAGE..."
fail() {
  echo "fetch_sources: $*" >&2
  exit 1
}
[ $# -ge 2 ] || fail "$usage"
out=$(realpath -m "$1")
shift
mirror=${KELVANE_DEBIAN_MIRROR:-http://deb.debian.org/debian}
retry="then run the build again"

private_apt() {
  apt-get -o Dir::Etc::SourceList="$out/apt/sources.list" \
    -o Dir::Etc::SourceParts="$out/apt/sources.list.d" \
    -o Dir::State="$out/apt/state" -o Dir::Cache="$out/apt/cache" \
    -o Dir::State::status=/var/lib/dpkg/status -o APT::Sandbox::User=root "$@"
}

sources_listed=0
update_sources() {
  [ "$sources_listed" -eq 1 ] && return
  mkdir -p "$out/apt/sources.list.d" "$out/apt/state/lists/partial" "$out/apt/cache/archives/partial"
  : >"$out/apt/sources.list"
  cat >"$out/apt/sources.list.d/debian-sources.sources" <<SOURCES
Types: deb-src
URIs: $mirror
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  private_apt --error-on=any update >"$out/apt-update.log" 2>&1 ||
    fail "could not read Debian's source index from $mirror (see $out/apt-update.log); check the network or set KELVANE_DEBIAN_MIRROR, $retry"
  sources_listed=1
}

# upstream_only package download dir: when the archive serves a 1.0-format source's
# signed .dsc and upstream tarball but not its Debian diff (packaging only), the upstream
# tarball alone, held to the checksum that the .dsc (checked by apt) gives for it.
upstream_only() {
  local package=$1 download=$2 dir=$3 dsc tarball sum
  grep -q "Failed to fetch .*\.diff\.gz " "$out/$package.download.log" || return 1
  dsc=$(find "$download" -maxdepth 1 -name '*.dsc' | head -n 1)
  tarball=$(find "$download" -maxdepth 1 -name "${package}_*.orig.tar.*" -o -maxdepth 1 -name "${package}_*.tar.*" | head -n 1)
  [ -n "$dsc" ] && [ -n "$tarball" ] || return 1
  sum=$(sed -n '/^Checksums-Sha256:/,/^[^ ]/p' "$dsc" | awk -v f="$(basename "$tarball")" '$3 == f { print $1 }')
  [ -n "$sum" ] && [ "$(sha256sum <"$tarball" | cut -d' ' -f1)" = "$sum" ] || return 1
  mkdir -p "$dir"
  tar -xf "$tarball" -C "$dir" --strip-components=1 >>"$out/$package.download.log" 2>&1 || return 1
  echo "fetch_sources: $package: Debian's diff is not on $mirror; using the upstream tarball checked against the signed .dsc" >>"$out/$package.download.log"
}

# fetch package: the unpacked source in $out/src/package, its version in the stamp.
fetch() {
  local package=$1 stamp=$out/$1.stamp dir=$out/src/$1 download dsc version
  [ -f "$stamp" ] && return
  update_sources
  mkdir -p "$out/src"
  download=$(mktemp -d "$out/download.XXXXXX")
  rm -rf "$dir"
  dsc=
  if (cd "$download" && private_apt source --download-only "$package") >"$out/$package.download.log" 2>&1; then
    # apt has already checked the files against the archive's signed index.
    dsc=$(find "$download" -maxdepth 1 -name '*.dsc' | head -n 1)
    dpkg-source --no-check -x "$dsc" "$dir" >>"$out/$package.download.log" 2>&1 || {
      rm -rf "$download" "$dir"
      fail "could not unpack the $package source (see $out/$package.download.log); $retry"
    }
  else
    upstream_only "$package" "$download" "$dir" || {
      rm -rf "$download" "$dir"
      fail "could not download the $package source from $mirror (see $out/$package.download.log); $retry"
    }
  fi
  version=$(basename "$(find "$download" -maxdepth 1 -name '*.dsc' | head -n 1)" .dsc)
  rm -rf "$download" "$out/src/$package"_*
  echo "$version" >"$stamp"
}

for package; do
  fetch "$package"
done

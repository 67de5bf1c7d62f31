# shellcheck shell=bash
# What the release tests share: failing with one line, clones of the commit under test,
# and the names of the files a release holds.
set -u
release_root=$(realpath "$(dirname "${BASH_SOURCE[0]}")/../..")
version=$(sed -n 's/^project(kelvane VERSION \([0-9.]*\).*/\1/p' "$release_root/CMakeLists.txt")
# shellcheck disable=SC2034 # read by the scripts that source this
release_files=("kelvane-$version.tar.gz" "kelvane_${version}_amd64.deb" "kelvane_${version}_arm64.deb"
  "kelvane-$version-win64.zip" "kelvane-$version-win64-setup.exe" "kelvane-$version-web.zip" SHA256SUMS)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A clone of the repository at the commit checked out here, in a folder of its own.
clone_head() { # folder
  local head
  head=$(git -C "$release_root" rev-parse HEAD) || fail "git cannot read HEAD in $release_root"
  git clone -q --no-hardlinks "$release_root" "$1" >/dev/null 2>&1 || fail "git could not clone $release_root into $1"
  git -C "$1" checkout -q --detach "$head" || fail "git could not check $head out in $1"
}

# The files in a release folder, one line, sorted.
release_listing() { # folder
  (cd "$1" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort | tr '\n' ' ')
}

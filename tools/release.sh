#!/usr/bin/env bash
# Makes a release of the commit checked out, from a clean copy of it, into build-release/:
#
#   kelvane-VERSION.tar.gz             the source (git archive of HEAD)
#   kelvane_VERSION_amd64.deb          the Debian package
#   kelvane_VERSION_arm64.deb          the Debian package for 64-bit ARM, cross-built
#   kelvane-VERSION-win64.zip          the Windows program, unpacked anywhere
#   kelvane-VERSION-win64-setup.exe    the Windows installer
#   kelvane-VERSION-web.zip            the program for the browser: its page, served from any folder
#   SHA256SUMS                         their checksums (sha256sum -c SHA256SUMS)
#
# The programs are built from the source in the tarball, in a temporary folder, and the
# files are moved into build-release/ only when every one of them is made, so a failed
# run leaves no build-release/ at all. The same commit gives the same bytes on any
# machine set up as tools/deps.sh sets it up, in any folder, at any time, under any
# umask, locale or time zone: every time stamp is the commit's (SOURCE_DATE_EPOCH, unless
# the caller set one) and no build path reaches a file.
#
# Usage: tools/release.sh [-h|--help]
# Environment: KELVANE_JOBS (parallel jobs, default all cores), KELVANE_DEBIAN_MIRROR
# (for the Windows build's freeglut source, see tools/build-windows.sh).
set -u
root=$(realpath "$(dirname "$0")/..")
usage="usage: tools/release.sh [-h|--help]"

fail() {
  echo "release: $*" >&2
  exit 1
}

case $# in
  0) ;;
  1)
    case $1 in
      -h | --help) echo "$usage"; exit 0 ;;
      *) echo "release: unknown option '$1'" >&2; echo "$usage" >&2; exit 2 ;;
    esac ;;
  *) echo "release: unknown arguments '$*'" >&2; echo "$usage" >&2; exit 2 ;;
esac
cd "$root" || exit 1

git rev-parse --verify -q HEAD >/dev/null 2>&1 ||
  fail "$root is not a git checkout with a commit; run it in a clone of the repository"
# The last release made here goes first: after a failed run no build-release/ is left
# that could be taken for this commit's.
rm -rf build-release || fail "could not remove the old build-release/"
[ -z "$(git status --porcelain 2>/dev/null)" ] ||
  fail "the working tree has changes that are not committed; commit them or put them aside (git stash -u), then run tools/release.sh again"

tools/deps.sh release >&2 ||
  fail "could not install the packages a release needs (see above); install them, then run tools/release.sh again"

# tool package: what each step runs, and the Debian package that has it.
require() {
  command -v "$1" >/dev/null ||
    fail "no $1; install the Debian package $2 (tools/deps.sh release), then run tools/release.sh again"
}
require makensis nsis
require x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
require x86_64-w64-mingw32-windres binutils-mingw-w64-x86-64
require aarch64-linux-gnu-g++ g++-aarch64-linux-gnu
require g++ g++
require cmake cmake
require cpack cmake
require dpkg-shlibdeps dpkg-dev
require strip-nondeterminism strip-nondeterminism
require sha256sum coreutils
require emcc emscripten
require zip zip

version=$(sed -n 's/^project(kelvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "could not read the version from CMakeLists.txt's project() line"
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
jobs=${KELVANE_JOBS:-$(nproc)}
names=("kelvane-$version.tar.gz" "kelvane_${version}_amd64.deb" "kelvane-$version-win64.zip"
  "kelvane-$version-win64-setup.exe" "kelvane_${version}_arm64.deb" "kelvane-$version-web.zip")

work=$(mktemp -d "$root/build-release.partial.XXXXXX") || fail "could not make a temporary folder in $root"
linux=""
windows=""
arm64=""
web=""
# shellcheck disable=SC2317 # run by the traps
cleanup() {
  local job
  for job in $linux $windows $arm64 $web; do
    kill -TERM -- "-$job" 2>/dev/null
    wait "$job" 2>/dev/null
  done
  [ -z "$work" ] || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
out=$work/out
src=$work/src/kelvane-$version
mkdir -p "$out" "$work/src"

# A failed step: one line; the temporary folder, logs and all, is kept as
# build-release.failed/ (no name a complete release could have).
step_failed() { # what log-name
  local kept=$root/build-release.failed
  rm -rf "$kept"
  if mv "$work" "$kept"; then
    sed -i "s|$work|$kept|g" "$kept"/*.log 2>/dev/null
    work=""
  fi
  fail "could not $1 (see build-release.failed/$2); fix that, then run tools/release.sh again"
}

# The committed files only, whatever the caller's git configuration says about line
# ends or file modes; gzip -n keeps the compressor's own time and name out.
git -c core.autocrlf=false -c tar.umask=0022 archive --format=tar --prefix="kelvane-$version/" \
  -o "$work/source.tar" HEAD 2>"$work/source.log" || step_failed "make the source tarball" source.log
gzip -9n <"$work/source.tar" >"$out/${names[0]}" 2>>"$work/source.log" ||
  step_failed "compress the source tarball" source.log
tar -xzf "$out/${names[0]}" -C "$work/src" 2>>"$work/source.log" || step_failed "unpack the source tarball" source.log

# The programs name no build folder in what they compile. cpack gives the package's own
# members (debian-binary, control and data) the builder's umask: they get 0644.
# Usage: debian_build FOLDER PACKAGE-NAME [cmake options...]
debian_build() {
  local build=$work/$1 package=$2 maps
  shift 2
  maps="-ffile-prefix-map=$src=. -ffile-prefix-map=$build=build"
  cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELVANE_TESTS=OFF -DKELVANE_BENCHMARKS=OFF \
    "-DCMAKE_CXX_FLAGS=$maps" "$@" &&
    cmake --build "$build" -j "$jobs" &&
    (cd "$build" && cpack -G DEB) &&
    cp "$build/$package" "$out/" &&
    strip-nondeterminism --normalizers +ar -t ar -T "$SOURCE_DATE_EPOCH" "$out/$package"
}
linux_build() { debian_build linux "${names[1]}"; }
# Debian's cross compiler against Debian's arm64 libraries, from which dpkg-shlibdeps
# works out the package's dependencies.
arm64_build() { debian_build arm64 "${names[4]}" --toolchain "$src/cmake/aarch64-linux-gnu.cmake"; }
# The same source compiled to WebAssembly with Debian's emscripten, its page zipped.
web_build() {
  local build=$work/web
  cmake -S "$src" -B "$build" --toolchain "$src/cmake/emscripten.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DKELVANE_TESTS=OFF -DKELVANE_BENCHMARKS=OFF "-DCMAKE_CXX_FLAGS=-ffile-prefix-map=$src=. -ffile-prefix-map=$build=build" \
    "-DCMAKE_C_FLAGS=-ffile-prefix-map=$src=. -ffile-prefix-map=$build=build" &&
    cmake --build "$build" -j "$jobs" &&
    "$src/tools/lib/web_zip.sh" "$build" "$src" "$out/${names[5]}"
}
windows_build() {
  KELVANE_JOBS=$jobs "$src/tools/build-windows.sh" --release "$work/windows" &&
    cp "$work/windows/${names[2]}" "$work/windows/${names[3]}" "$out/"
}

# Each build in a process group of its own, so that an interrupted run stops all of it
# before its folder goes.
set -m
linux_build >"$work/linux.log" 2>&1 &
linux=$!
windows_build >"$work/windows.log" 2>&1 &
windows=$!
arm64_build >"$work/arm64.log" 2>&1 &
arm64=$!
web_build >"$work/web.log" 2>&1 &
web=$!
set +m
linux_status=0
wait "$linux" || linux_status=$?
linux=""
windows_status=0
wait "$windows" || windows_status=$?
windows=""
arm64_status=0
wait "$arm64" || arm64_status=$?
arm64=""
web_status=0
wait "$web" || web_status=$?
web=""
[ "$linux_status" -eq 0 ] || step_failed "build the Debian package" linux.log
[ "$windows_status" -eq 0 ] || step_failed "build the Windows zip and installer" windows.log
[ "$arm64_status" -eq 0 ] || step_failed "build the arm64 Debian package" arm64.log
[ "$web_status" -eq 0 ] || step_failed "build the web zip" web.log

(cd "$out" && sha256sum "${names[@]}" >SHA256SUMS && sha256sum --quiet -c SHA256SUMS) >"$work/sums.log" 2>&1 ||
  step_failed "write and check SHA256SUMS" sums.log
mv "$out" build-release || fail "could not move the release into build-release/"
rm -rf "$work"
work=""
rm -rf build-release.failed
echo "release: kelvane $version of commit $(git rev-parse --short HEAD) in $root/build-release:"
(cd build-release && sha256sum -c SHA256SUMS)

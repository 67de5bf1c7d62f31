#!/usr/bin/env bash
# Cross-builds the Windows program on Linux: build-windows/kelvane.exe, its test and
# benchmark binaries, and its two packages, build-windows/kelvane-<version>-win64.zip and
# the installer build-windows/kelvane-<version>-win64-setup.exe.
#
# freeglut, GoogleTest and Google Benchmark are built from Debian's own source packages,
# fetched with apt through a private list of sources and private apt state inside the
# build folder (the machine's apt configuration is not touched; apt checks the archive's
# signatures and the files' checksums). Each is built once per build folder: a stamp is
# written only after it built and installed, so a failed or cut-off run never leaves
# something that a later run takes for finished. Where each came from (the source's
# version, the files it installed, its notices) is kept beside it in the prefix, under
# share/doc/PACKAGE/: the Windows packages' NOTICES.txt is made from it.
#
# Usage: tools/build-windows.sh [--release] [build-folder]     (default build-windows;
# tools/build-windows.sh --help says more)
# --release builds only what ships (freeglut and the program, no tests or benchmarks)
# with no build path in any file, as tools/release.sh does. With SOURCE_DATE_EPOCH set,
# the packages carry that time and nothing of the build machine's.
# Environment: KELVANE_JOBS (parallel jobs, default all cores; "jobserver" to take them
# from the GNU make that runs this script, as tools/test.sh does), KELVANE_DEBIAN_MIRROR
# (default http://deb.debian.org/debian).
set -u
usage="see tools/build-windows.sh --help"
help() {
  cat <<'USAGE'
usage: tools/build-windows.sh [--release] [build-folder]
Cross-builds the Windows program into build-folder (default build-windows): kelvane.exe,
its tests and benchmarks, the zip and the installer. It installs what it needs
(tools/deps.sh windows) and builds freeglut, GoogleTest and Google Benchmark from
Debian's sources, once per build folder.
  --release   only what ships (freeglut and the program), with no build path in any file
  -h, --help  prints this and exits
Environment:
  KELVANE_JOBS           parallel jobs (default: the cores; "jobserver": those of the make running it)
  KELVANE_DEBIAN_MIRROR  where Debian's sources come from (default http://deb.debian.org/debian)
  SOURCE_DATE_EPOCH      the time the packages carry (as tools/release.sh sets it)
USAGE
}
release=0 folder=""
while [ $# -gt 0 ]; do
  case $1 in
    -h | --help) help; exit 0 ;;
    --release) release=1 ;;
    -*) echo "build-windows: unknown option '$1'; $usage" >&2; exit 2 ;;
    *)
      [ -z "$folder" ] || { echo "build-windows: one build folder only, not also '$1'; $usage" >&2; exit 2; }
      folder=$1 ;;
  esac
  shift
done
root=$(realpath "$(dirname "$0")/..")
cd "$root" || exit 1
jobs=${KELVANE_JOBS:-$(nproc)}
# The make under cmake --build finds the job server in MAKEFLAGS when no -j is given.
if [ "$jobs" = jobserver ]; then
  [[ ${MAKEFLAGS:-} == *jobserver* ]] || { echo "build-windows: KELVANE_JOBS=jobserver, but no make job server runs this script" >&2; exit 2; }
  job_args=()
else
  [[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "build-windows: KELVANE_JOBS must be a number of jobs or 'jobserver', not '$jobs'" >&2; exit 2; }
  job_args=(-j "$jobs")
fi
mirror=${KELVANE_DEBIAN_MIRROR:-http://deb.debian.org/debian}
toolchain=$root/cmake/mingw-w64-x86_64.cmake
cxx=x86_64-w64-mingw32-g++-posix
retry="then run tools/build-windows.sh again"
out=$(realpath -m "${folder:-$root/build-windows}")

# One line saying what failed and how to retry; the details are in the named log.
fail() {
  echo "build-windows: $*" >&2
  exit 1
}
deps=$out/deps

tools/deps.sh windows || fail "could not install the cross compiler and Wine (see above); $retry"

# The packing tools: NSIS for the installer; strip-nondeterminism sets the zip's member
# times (which libarchive writes in local time) and owners to fixed values.
check_packers() {
  command -v makensis >/dev/null ||
    fail "no makensis to make the installer; install nsis (tools/deps.sh windows), $retry"
  [ -z "${SOURCE_DATE_EPOCH:-}" ] || command -v strip-nondeterminism >/dev/null ||
    fail "no strip-nondeterminism to fix the zip's times; install strip-nondeterminism (tools/deps.sh windows), $retry"
}

check_compiler() {
  local machine threads
  command -v "$cxx" >/dev/null ||
    fail "no cross compiler $cxx; install g++-mingw-w64-x86-64-posix (tools/deps.sh windows), $retry"
  machine=$("$cxx" -dumpmachine 2>/dev/null)
  threads=$("$cxx" -v 2>&1 | sed -n 's/^Thread model: //p')
  if [ "$machine" != x86_64-w64-mingw32 ] || [ "$threads" != posix ]; then
    fail "$(command -v "$cxx") is not a 64-bit Windows compiler with POSIX threads" \
      "(target '${machine:-?}', threads '${threads:-?}'); install g++-mingw-w64-x86-64-posix, $retry"
  fi
}

# apt-get with its configuration, lists and caches all under $deps/apt.
private_apt() {
  apt-get -o Dir::Etc::SourceList="$deps/apt/sources.list" \
    -o Dir::Etc::SourceParts="$deps/apt/sources.list.d" \
    -o Dir::State="$deps/apt/state" -o Dir::Cache="$deps/apt/cache" \
    -o Dir::State::status=/var/lib/dpkg/status -o APT::Sandbox::User=root "$@"
}

prepare_apt() {
  mkdir -p "$deps/apt/sources.list.d" "$deps/apt/state/lists/partial" "$deps/apt/cache/archives/partial"
  : >"$deps/apt/sources.list"
  cat >"$deps/apt/sources.list.d/debian-sources.sources" <<EOF
Types: deb-src
URIs: $mirror
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
}

sources_listed=0
update_sources() {
  [ "$sources_listed" -eq 1 ] && return
  prepare_apt
  private_apt --error-on=any update >"$deps/apt-update.log" 2>&1 ||
    fail "could not read Debian's source index from $mirror (see $deps/apt-update.log); check the network or set KELVANE_DEBIAN_MIRROR, $retry"
  sources_listed=1
}

# fetch_source package dir: the unpacked Debian source (with Debian's patches) in dir.
fetch_source() {
  local package=$1 dir=$2 download dsc
  update_sources
  download=$(mktemp -d "$deps/download.XXXXXX")
  (cd "$download" && private_apt source --download-only "$package") >"$deps/$package.download.log" 2>&1 || {
    rm -rf "$download"
    fail "could not download the $package source from $mirror (see $deps/$package.download.log); $retry"
  }
  dsc=$(find "$download" -maxdepth 1 -name '*.dsc' | head -n 1)
  rm -rf "$dir"
  # apt has already checked the files against the archive's signed index.
  dpkg-source --no-check -x "$dsc" "$dir" >>"$deps/$package.download.log" 2>&1 || {
    rm -rf "$download" "$dir"
    fail "could not unpack the $package source (see $deps/$package.download.log); $retry"
  }
  basename "$dsc" .dsc >"$dir.version"
  rm -rf "$download"
}

# build_dependency package cmake-options...: built for Windows into $deps/prefix, once.
# @UPSTREAM_VERSION@ in an option becomes the version of the source that was fetched.
build_dependency() {
  local package=$1
  shift
  local stamp=$deps/$package.stamp src=$deps/src/$package work=$deps/build/$package upstream
  [ -f "$stamp" ] && return
  mkdir -p "$deps/src" "$deps/build"
  fetch_source "$package" "$src"
  upstream=$(sed 's/^[^_]*_//; s/-[^-]*$//' "$src.version")
  rm -rf "$work"
  {
    cmake -S "$src" -B "$work" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$deps/prefix" "${@//@UPSTREAM_VERSION@/$upstream}" &&
      cmake --build "$work" "${job_args[@]}" && cmake --install "$work"
  } >"$deps/$package.build.log" 2>&1 ||
    fail "could not build $package for Windows (see $deps/$package.build.log); $retry"
  cp "$src.version" "$stamp"
}

# record_origin package: beside what a dependency installed into the prefix, what it was
# built from, as Debian ships such a record: the source's version, the files it installed,
# its upstream COPYING (when it has one) and Debian's copyright file of the source. The
# Windows program's notices are made from these, and their check reads them to tell
# which package a library of the link came from.
record_origin() {
  local package=$1 src=$deps/src/$1 doc=$deps/prefix/share/doc/$1
  local records=("$src/debian/copyright" "$deps/build/$package/install_manifest.txt")
  [ ! -f "$src/COPYING" ] || records+=("$src/COPYING")
  rm -rf "$doc"
  if ! mkdir -p "$doc" || ! cp "${records[@]}" "$doc/" || ! cp "$src.version" "$doc/version" ||
    ! mv "$doc/install_manifest.txt" "$doc/files"; then
    fail "could not record where $package comes from in $doc; remove $deps/$package.stamp, $retry"
  fi
}

# A release names no folder of the machine it was built on (the source, the build, the
# dependencies' builds) in what it compiles.
flags=()
if [ "$release" -eq 1 ]; then
  maps="-ffile-prefix-map=$root=. -ffile-prefix-map=$out=build"
  flags=("-DCMAKE_C_FLAGS=$maps" "-DCMAKE_CXX_FLAGS=$maps")
fi

check_compiler
check_packers
mkdir -p "$deps"
build_dependency freeglut -DFREEGLUT_BUILD_SHARED_LIBS=OFF -DFREEGLUT_BUILD_STATIC_LIBS=ON \
  -DFREEGLUT_BUILD_DEMOS=OFF "${flags[@]}"
record_origin freeglut
if [ "$release" -eq 1 ]; then
  options=(-DKELVANE_TESTS=OFF -DKELVANE_BENCHMARKS=OFF)
else
  build_dependency googletest -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
  # Benchmark takes its version from git, which an unpacked source has not: as Debian does.
  build_dependency benchmark -DGIT_VERSION=@UPSTREAM_VERSION@ -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
    -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_INSTALL_DOCS=OFF
  record_origin googletest
  record_origin benchmark
  options=(-DKELVANE_TESTS=ON -DKELVANE_BENCHMARKS=ON -DKELVANE_WERROR=ON "-DCMAKE_CROSSCOMPILING_EMULATOR=$root/tests/windows/wine.sh;$out/wineprefix")
fi

cmake -S . -B "$out" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DKELVANE_TARGET_PREFIX="$deps/prefix" "${options[@]}" "${flags[@]}" \
  >"$out/configure.log" 2>&1 || fail "could not configure the Windows build (see $out/configure.log); $retry"
cmake --build "$out" "${job_args[@]}" >"$out/build.log" 2>&1 ||
  fail "could not build the Windows program (see $out/build.log); $retry"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/CMakeCache.txt")
zip=$out/kelvane-$version-win64.zip
setup=$out/kelvane-$version-win64-setup.exe
rm -f "$zip" "$setup"
if ! (cd "$out" && cpack -G "ZIP;NSIS64") >"$out/package.log" 2>&1 || [ ! -f "$zip" ] || [ ! -f "$setup" ]; then
  fail "could not pack the zip and the installer (see $out/package.log); $retry"
fi
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  strip-nondeterminism -t zip -T "$SOURCE_DATE_EPOCH" "$zip" >>"$out/package.log" 2>&1 ||
    fail "could not fix the times in $zip (see $out/package.log); $retry"
fi
echo "build-windows: built $out/kelvane.exe, $zip and $setup"

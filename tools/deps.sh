#!/usr/bin/env bash
# Installs the Debian packages a command needs, if any is missing.
# Usage: tools/deps.sh [build|run|test|windows|arm64|web|release] (default build), or -h | --help
set -u
# Building the program, its icons (and the window's, through python3) and manual page,
# and packing the .deb (cpack's dpkg-shlibdeps and file), and reading the page before
# installing (man -l).
build=(g++ cmake make freeglut3-dev libglu1-mesa-dev libgl-dev libx11-dev librsvg2-bin python3 dpkg-dev file man-db)
run=(libglut3.12 libglu1-mesa libgl1 libgl1-mesa-dri xvfb xauth x11-utils
     python3 python3-xlib python3-numpy python3-pil)
test=(libgtest-dev libbenchmark-dev xvfb xauth x11-utils xdotool imagemagick desktop-file-utils man-db
      dpkg-dev file procps valgrind python3 python3-pil python3-numpy shellcheck
      lintian appstream mandoc libxml2-utils binutils)
# The Windows cross build (tools/build-windows.sh: the program, its icon, the zip and the
# installer) and its tests under Wine, with the X and OpenGL libraries that Wine's
# display driver loads (only recommended by Wine), and the reader of the program's
# resources.
windows=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 dpkg-dev debian-archive-keyring
         python3-xlib python3-numpy python3-pil
         util-linux unzip xvfb xauth x11-utils xdotool imagemagick procps
         libgl1 libgl1-mesa-dri libxrender1 libxrandr2 libxi6 libxcursor1 libxfixes3 libxcomposite1
         libxinerama1 libxxf86vm1 icoutils nsis strip-nondeterminism python3 python3-pefile)
# The arm64 tree (cmake/aarch64-linux-gnu.cmake): Debian's cross compiler, the arm64
# libraries it links and that Mesa loads under the emulator, the emulator, and what its
# tests run on the build machine (the displays, the window driver, the package check).
arm64=(g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user-static
       freeglut3-dev:arm64 libglu1-mesa-dev:arm64 libgl-dev:arm64 libx11-dev:arm64 libgtest-dev:arm64
       libgl1-mesa-dri:arm64 dpkg-dev lintian xvfb xauth procps python3 python3-xlib python3-numpy python3-pil)
# The web tree (cmake/emscripten.cmake): Debian's emscripten and node (whose acorn it
# uses), GoogleTest's sources for its unit tests, the headless browser and its driver for
# the page's tests, binaryen to read the built module, and the native program's libraries
# and display for the tests that compare the two builds.
web=(emscripten nodejs node-acorn googletest binaryen chromium chromium-driver python3-selenium
     python3 python3-numpy python3-pil python3-xlib xvfb xauth libgtest-dev zip unzip strip-nondeterminism)
# tools/release.sh: the builds, the Debian packages and their comparison when two differ.
release=(git dpkg-dev file binutils diffoscope-minimal)

wanted=("${build[@]}")
case "${1:-build}" in
  -h | --help)
    echo "usage: tools/deps.sh [build|run|test|windows|arm64|web|release]   (default build)"
    echo "Installs the Debian packages that set needs, if any is missing (as root; otherwise it prints the apt-get line)."
    exit 0 ;;
  build) ;;
  run) wanted+=("${run[@]}") ;;
  test) wanted+=("${run[@]}" "${test[@]}") ;;
  windows) wanted+=("${windows[@]}") ;;
  arm64) wanted+=("${arm64[@]}") ;;
  web) wanted+=("${web[@]}") ;;
  release) wanted+=("${windows[@]}" "${arm64[@]}" "${web[@]}" "${release[@]}") ;;
  *) echo "deps.sh: unknown set '$1' (build, run, test, windows, arm64, web or release)" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
# Remove duplicates while keeping the order.
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | awk '!seen[$0]++')
# Packages of another architecture (name:arch) come only once dpkg knows that architecture.
foreign=()
for arch in $(printf '%s\n' "${missing[@]}" | sed -n 's/^[^:]*:\([a-z0-9]*\)$/\1/p' | sort -u); do
  dpkg --print-foreign-architectures | grep -qxF "$arch" || foreign+=("$arch")
done

if [ "$(id -u)" -ne 0 ]; then
  echo "kelvane: missing packages: ${missing[*]}" >&2
  add_archs=""
  for arch in "${foreign[@]}"; do add_archs+="sudo dpkg --add-architecture $arch && "; done
  echo "kelvane: install them as root with: ${add_archs:+${add_archs}sudo apt-get update && }sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
for arch in "${foreign[@]}"; do
  echo "kelvane: adding the architecture $arch to dpkg" >&2
  dpkg --add-architecture "$arch" || { echo "kelvane: dpkg could not add the architecture $arch" >&2; exit 1; }
done
echo "kelvane: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
if ! { apt-get update -qq >&2 && apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}" >&2; }; then
  echo "kelvane: apt-get could not install: ${missing[*]}" >&2
  exit 1
fi

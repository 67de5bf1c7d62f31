#!/usr/bin/env bash
# Installs the Debian packages a command needs, if any is missing.
# Usage: tools/deps.sh build|run|test|windows|release
set -u
build=(g++ cmake make freeglut3-dev libglu1-mesa-dev libgl-dev librsvg2-bin)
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
# tools/release.sh: both builds, the Debian package and its comparison when two differ.
release=(git dpkg-dev file binutils diffoscope-minimal)

wanted=("${build[@]}")
case "${1:-build}" in
  build) ;;
  run) wanted+=("${run[@]}") ;;
  test) wanted+=("${run[@]}" "${test[@]}") ;;
  windows) wanted+=("${windows[@]}") ;;
  release) wanted+=("${windows[@]}" "${release[@]}") ;;
  *) echo "deps.sh: unknown set '$1' (build, run, test, windows or release)" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
# Remove duplicates while keeping the order.
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | awk '!seen[$0]++')

if [ "$(id -u)" -ne 0 ]; then
  echo "kelvane: missing packages: ${missing[*]}" >&2
  echo "kelvane: install them as root with: sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "kelvane: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
if ! { apt-get update -qq >&2 && apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}" >&2; }; then
  echo "kelvane: apt-get could not install: ${missing[*]}" >&2
  exit 1
fi

# Cross-compiles for 64-bit ARM Linux with Debian's cross compiler, against the arm64
# libraries of Debian's multiarch folders (dpkg --add-architecture arm64; tools/deps.sh
# arm64 installs them). The binaries run here under qemu-user, which takes the arm64
# loader and libraries from those same folders (-L /), so no binfmt entry is needed.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(arm64_triplet aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${arm64_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${arm64_triplet}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${arm64_triplet})

# Only the arm64 folders: the build machine's x86_64 libraries share /usr with them, and
# a find that reached one would link (or try to) the wrong architecture.
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu
  /usr/lib/x86_64-linux-gnu/cmake /usr/include/x86_64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L /)


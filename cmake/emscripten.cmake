# Compiles for the browser (WebAssembly) with Debian's emscripten, whose own toolchain file
# this extends; tools/deps.sh web installs it.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# Debian's emscripten runs its JavaScript optimiser under node with Debian's acorn, which
# a node other than Debian's (from another archive) finds only through NODE_PATH.
set(CMAKE_CXX_COMPILER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)

# The tests run the modules under node. Emscripten 3.1.6's output loads its module with
# fetch when node has one (from node 18 on), which fails for a file: without it, it reads
# the file.
find_program(KELVANE_NODE node REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KELVANE_NODE} --no-experimental-fetch)

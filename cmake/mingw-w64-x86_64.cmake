# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (the POSIX thread model, so
# std::thread works), linking every executable statically: the C++ runtime, libgcc and
# winpthreads go into the .exe, which then needs only DLLs that come with Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)
set(CMAKE_AR ${mingw_triplet}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${mingw_triplet}-ranlib CACHE FILEPATH "")

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Libraries and headers of the target only (the MinGW-w64 ones and those built for it
# under KELVANE_TARGET_PREFIX); programs of the build machine.
set(KELVANE_TARGET_PREFIX "" CACHE PATH "Prefix of the libraries built for the target")
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet} ${KELVANE_TARGET_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

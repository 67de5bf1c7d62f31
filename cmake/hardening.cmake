# The hardening a Debian package gets, on ELF platforms (the Windows build has neither
# RELRO nor the glibc checks; WebAssembly has no ELF and no glibc: its module is checked
# in its own way, see cmake/web.cmake). None of it touches floating-point code generation.
# Usage: kelvane_harden(target), for an INTERFACE target carried by all of our code.
include(CheckPIESupported)

function(kelvane_harden target)
  if(WIN32 OR APPLE OR EMSCRIPTEN)
    return()
  endif()
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON PARENT_SCOPE)
  target_compile_options(${target} INTERFACE -fstack-protector-strong
    -Wformat -Werror=format-security)
  # glibc's checked string and memory functions need the optimiser (without it the
  # header only warns, and warnings are errors), so only the optimised configurations
  # get them.
  target_compile_definitions(${target} INTERFACE
    $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
  target_link_options(${target} INTERFACE LINKER:-z,relro LINKER:-z,now)
endfunction()

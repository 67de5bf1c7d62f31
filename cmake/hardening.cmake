# The hardening a Debian package gets, on ELF platforms (the Windows build has neither
# RELRO nor the glibc checks; WebAssembly has no ELF and no glibc: its module is checked
# in its own way, see cmake/web.cmake). None of it touches floating-point code generation.
# Usage: kelvane_harden(target), for an INTERFACE target carried by all of our code.
include(CheckPIESupported)

# Sets VAR to true when FLAGS define or undefine _FORTIFY_SOURCE: -D or -U, with or
# without a space, at any level, also handed to the preprocessor as -Wp,-D... (possibly
# among other -Wp, options).
function(kelvane_sets_fortify var flags)
  if(flags MATCHES "(^|[ \t,])-[DU][ \t]*_FORTIFY_SOURCE([=, \t]|$)")
    set(${var} TRUE PARENT_SCOPE)
  else()
    set(${var} FALSE PARENT_SCOPE)
  endif()
endfunction()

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
  # get them. A level the builder chose (a distribution's flags often carry one, at 2 or
  # 3, or -U to turn it off) is theirs: a second definition beside it is a redefinition
  # warning, an error under -Werror.
  set(fortified "")
  foreach(config Release RelWithDebInfo MinSizeRel)
    string(TOUPPER ${config} upper)
    kelvane_sets_fortify(chosen "${CMAKE_CXX_COMPILER_ARG1} ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${upper}}")
    if(NOT chosen)
      list(APPEND fortified ${config})
    endif()
  endforeach()
  if(fortified)
    string(REPLACE ";" "," fortified "${fortified}")
    target_compile_definitions(${target} INTERFACE $<$<CONFIG:${fortified}>:_FORTIFY_SOURCE=2>)
  endif()
  target_link_options(${target} INTERFACE LINKER:-z,relro LINKER:-z,now)
endfunction()

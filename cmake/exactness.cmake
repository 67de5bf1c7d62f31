# The program's results are only right when every floating-point operation is rounded
# exactly as written. Flags that let the compiler reorder, contract or approximate that
# arithmetic stop the configuration here, with the flag to drop; the header
# src/support/exact_arithmetic.h stops the build for any flag that reaches the compiler
# some other way.
set(KELVANE_INEXACT_FLAGS -ffast-math -Ofast -ffinite-math-only -fassociative-math
  -funsafe-math-optimizations -freciprocal-math)

# Fails the configuration when TEXT (a flag string or list, generator expressions and
# all) holds one of the flags above as a whole word.
function(kelvane_reject_inexact_flags where text)
  foreach(flag IN LISTS KELVANE_INEXACT_FLAGS)
    if(text MATCHES "(^|[ \t;:>,\"'])${flag}($|[ \t;>,\"'])")
      message(FATAL_ERROR "kelvane: ${flag} (in ${where}) would change results: the "
        "program's arithmetic must be rounded exactly as written; drop ${flag}")
    endif()
  endforeach()
endfunction()

# Everything CMake will put on a compile or link line of ours: the compiler's own
# arguments, the flags of every configuration it may build, and the options of every
# target and directory. Run at the end of the top folder, once all targets exist.
function(kelvane_check_exactness)
  set(configs ${CMAKE_CONFIGURATION_TYPES} ${CMAKE_BUILD_TYPE})
  set(vars CMAKE_CXX_COMPILER_ARG1 CMAKE_CXX_FLAGS CMAKE_EXE_LINKER_FLAGS
    CMAKE_SHARED_LINKER_FLAGS CMAKE_MODULE_LINKER_FLAGS CMAKE_STATIC_LINKER_FLAGS)
  foreach(config IN LISTS configs)
    string(TOUPPER "${config}" config)
    list(APPEND vars CMAKE_CXX_FLAGS_${config} CMAKE_EXE_LINKER_FLAGS_${config}
      CMAKE_SHARED_LINKER_FLAGS_${config} CMAKE_MODULE_LINKER_FLAGS_${config})
  endforeach()
  foreach(var IN LISTS vars)
    kelvane_reject_inexact_flags(${var} "${${var}}")
  endforeach()

  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS LINK_OPTIONS)
      get_property(value DIRECTORY ${dir} PROPERTY ${property})
      kelvane_reject_inexact_flags("the ${property} of ${dir}" "${value}")
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      foreach(property COMPILE_OPTIONS INTERFACE_COMPILE_OPTIONS LINK_OPTIONS
          INTERFACE_LINK_OPTIONS COMPILE_FLAGS LINK_FLAGS)
        get_target_property(value ${target} ${property})
        if(value)
          kelvane_reject_inexact_flags("the ${property} of target ${target}" "${value}")
        endif()
      endforeach()
    endforeach()
  endwhile()
endfunction()

cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL kelvane_check_exactness)

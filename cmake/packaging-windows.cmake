# The Windows program as a user gets it: kelvane.exe with its icon, version information
# and manifest, and two packages of it beside a README.txt for Windows users and the
# licence: a zip (kelvane-<version>-win64.zip) and an installer made with NSIS
# (kelvane-<version>-win64-setup.exe), both from `cpack`.
enable_language(RC)

set(KELVANE_VENDOR "The kelvane developers")
set(KELVANE_DESCRIPTION "kelvane, spinning shapes falling through a box, in 3-D")
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE KELVANE_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT KELVANE_COPYRIGHT)
  message(FATAL_ERROR "kelvane: LICENSE has no Copyright line for the version information")
endif()
set(dist ${PROJECT_SOURCE_DIR}/dist)
set(windows_dir ${PROJECT_BINARY_DIR}/windows)

# One .ico with every size Windows asks for, drawn from the SVG; the large ones are kept
# as PNG (as Windows expects for 256, and much smaller than bitmaps).
find_program(KELVANE_RSVG_CONVERT rsvg-convert)
find_program(KELVANE_ICOTOOL icotool)
if(NOT KELVANE_RSVG_CONVERT OR NOT KELVANE_ICOTOOL)
  message(FATAL_ERROR "kelvane: rsvg-convert and icotool draw the program's icon: install the "
    "Debian packages librsvg2-bin and icoutils (tools/deps.sh windows)")
endif()
set(KELVANE_ICO ${windows_dir}/kelvane.ico)
set(icon_svg ${dist}/org.kelvane.Kelvane.svg)
set(ico_images "")
set(render_commands "")
foreach(size 16 20 24 32 40 48 64 128 256)
  set(png ${windows_dir}/icon-${size}.png)
  list(APPEND render_commands COMMAND ${KELVANE_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${icon_svg})
  if(size LESS 64)
    list(APPEND ico_images ${png})
  else()
    list(APPEND ico_images --raw=${png})
  endif()
endforeach()
add_custom_command(OUTPUT ${KELVANE_ICO}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${windows_dir}
  ${render_commands}
  COMMAND ${KELVANE_ICOTOOL} -c -o ${KELVANE_ICO} ${ico_images}
  DEPENDS ${icon_svg}
  VERBATIM)

set(KELVANE_MANIFEST ${windows_dir}/kelvane.exe.manifest)
configure_file(${dist}/kelvane.exe.manifest.in ${KELVANE_MANIFEST} @ONLY)
configure_file(${dist}/kelvane.rc.in ${windows_dir}/kelvane.rc @ONLY)
set_source_files_properties(${windows_dir}/kelvane.rc PROPERTIES
  OBJECT_DEPENDS "${KELVANE_ICO};${KELVANE_MANIFEST}")
target_sources(kelvane PRIVATE ${windows_dir}/kelvane.rc)

# The page for Windows users, with Windows line ends so that Notepad shows it right.
configure_file(${dist}/README.txt.in ${windows_dir}/README.txt @ONLY NEWLINE_STYLE CRLF)

# No link time in the program: the same source gives the same file.
target_link_options(kelvane PRIVATE -Wl,--no-insert-timestamp)
# Stripped when linked, not when packed, so the packages hold the very file that was tested.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  target_link_options(kelvane PRIVATE -s)
endif()

install(TARGETS kelvane RUNTIME DESTINATION .)
install(FILES ${windows_dir}/README.txt ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)

set(CPACK_GENERATOR ZIP NSIS64)
set(CPACK_PACKAGE_NAME kelvane)
set(CPACK_PACKAGE_VENDOR ${KELVANE_VENDOR})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "spinning shapes falling through a box, in 3-D")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The installer's name ends in -setup.exe. Every staged file gets the commit's time, so the packages do not depend on when or
# where they were built.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/packaging-windows-names.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/packaging-staged-times.cmake)

# The installer: Program Files\kelvane (or /D=), a Start-menu entry, an uninstaller and
# its entry in Apps & features. A 64-bit installer (amd64 stub and plug-ins) for a
# 64-bit program; it also runs where only 64-bit programs can.
set(CPACK_PACKAGE_INSTALL_DIRECTORY kelvane)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY kelvane)
set(CPACK_NSIS_PACKAGE_NAME kelvane)
set(CPACK_NSIS_DISPLAY_NAME "kelvane ${PROJECT_VERSION}")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_PACKAGE_EXECUTABLES kelvane kelvane)
set(CPACK_NSIS_INSTALLED_ICON_NAME kelvane.exe)
set(CPACK_NSIS_MUI_ICON ${KELVANE_ICO})
set(CPACK_NSIS_MUI_UNIICON ${KELVANE_ICO})
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
# The files by name, in a fixed order (a folder's listing has none); no file times.
# (CPack writes this value into its own configuration unquoted: single quotes only.)
set(CPACK_NSIS_FULL_INSTALL "File '\\\${INST_DIR}/kelvane.exe'\n  File '\\\${INST_DIR}/LICENSE'\n  File '\\\${INST_DIR}/README.txt'")
set(CPACK_NSIS_DEFINES "  Target amd64-unicode\n  SetDateSave off")
include(CPack)

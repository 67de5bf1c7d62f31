# The Windows program as a user gets it: kelvane.exe with its icon, version information
# and manifest, and two packages of it beside a README.txt for Windows users, the
# licence and the notices of what is linked into the program: a zip
# (kelvane-<version>-win64.zip) and an installer made with NSIS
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

# The notices of the libraries linked into kelvane.exe: Debian's copyright files of the
# MinGW-w64 runtime and of GCC's runtime libraries, and what tools/build-windows.sh
# recorded beside freeglut in the prefix. The link's map (kelvane.map, not shipped)
# names every library the program took code from, and the notices check
# (tests/windows/notices.py) holds this file to it.
set(notice_texts
  KELVANE_FREEGLUT_SOURCE ${KELVANE_TARGET_PREFIX}/share/doc/freeglut/version
  KELVANE_FREEGLUT_COPYING ${KELVANE_TARGET_PREFIX}/share/doc/freeglut/COPYING
  KELVANE_FREEGLUT_COPYRIGHT ${KELVANE_TARGET_PREFIX}/share/doc/freeglut/copyright
  KELVANE_MINGW_COPYRIGHT /usr/share/doc/mingw-w64-x86-64-dev/copyright
  KELVANE_GCC_COPYRIGHT /usr/share/doc/gcc-mingw-w64-x86-64-posix/copyright)
while(notice_texts)
  list(POP_FRONT notice_texts name path)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "kelvane: no ${path} for the notices of what kelvane.exe links: "
      "build with tools/build-windows.sh, which installs and records them")
  endif()
  file(READ ${path} text)
  # Windows line ends: configure_file gives them to the template's lines, not to what
  # it puts in.
  string(REGEX REPLACE "\n+$" "" text "${text}")
  string(REPLACE "\n" "\r\n" ${name} "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
endwhile()
configure_file(${dist}/NOTICES.txt.in ${windows_dir}/NOTICES.txt @ONLY NEWLINE_STYLE CRLF)
set(KELVANE_LINK_MAP ${PROJECT_BINARY_DIR}/kelvane.map)
target_link_options(kelvane PRIVATE -Wl,-Map=${KELVANE_LINK_MAP})

# No link time in the program: the same source gives the same file.
target_link_options(kelvane PRIVATE -Wl,--no-insert-timestamp)
# Stripped when linked, not when packed, so the packages hold the very file that was tested.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  target_link_options(kelvane PRIVATE -s)
endif()

install(TARGETS kelvane RUNTIME DESTINATION .)
install(FILES ${windows_dir}/README.txt ${PROJECT_SOURCE_DIR}/LICENSE ${windows_dir}/NOTICES.txt DESTINATION .)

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
# its entry in Apps & features with the installed size, a finish page that offers to
# start kelvane, and version information of its own. An install over an earlier one
# runs that one's uninstaller first and goes into its folder (dist/installer.nsh.in).
# A 64-bit installer (amd64 stub and plug-ins) for a 64-bit program; it also runs where
# only 64-bit programs can.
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
set(CPACK_NSIS_FULL_INSTALL "File '\\\${INST_DIR}/kelvane.exe'\n  File '\\\${INST_DIR}/LICENSE'\n  File '\\\${INST_DIR}/NOTICES.txt'\n  File '\\\${INST_DIR}/README.txt'")
configure_file(${dist}/installer.nsh.in ${windows_dir}/installer.nsh @ONLY)
set(CPACK_NSIS_DEFINES "  Target amd64-unicode\n  SetDateSave off\n  !include '${windows_dir}/installer.nsh'")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "  !insertmacro KELVANE_INSTALLED")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MUI_FINISHPAGE_RUN kelvane.exe)
# Windows 10 and 11 uninstall from Settings: CPack's script, without the Start-menu
# shortcut to the uninstaller (its uninstaller still removes one an earlier install made).
set(nsis_template ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in)
file(READ ${nsis_template} text)
set(uninstall_shortcut
  "  CreateShortCut \"$SMPROGRAMS\\$STARTMENU_FOLDER\\Uninstall.lnk\" \"$INSTDIR\\@CPACK_NSIS_UNINSTALL_NAME@.exe\"\n")
string(FIND "${text}" "${uninstall_shortcut}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "kelvane: ${nsis_template} makes no Start-menu shortcut to the uninstaller as expected")
endif()
string(REPLACE "${uninstall_shortcut}" "" text "${text}")
file(WRITE ${windows_dir}/nsis/NSIS.template.in "${text}")
set(CPACK_MODULE_PATH ${windows_dir}/nsis)
include(CPack)

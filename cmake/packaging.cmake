# Installs the program as a desktop game (binary, menu entry, icons, AppStream metadata,
# manual page, copyright and changelog) and makes a Debian package of it with
# `cpack -G DEB` that Debian's package checker accepts.
include(GNUInstallDirs)

set(KELVANE_APP_ID org.kelvane.Kelvane)
set(KELVANE_ICON_SIZES 48 64 128 256)
set(dist ${PROJECT_SOURCE_DIR}/dist)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/kelvane)

# Debian ships manual pages and changelogs compressed; -n keeps the files the same from
# build to build.
function(kelvane_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9n -c ${source} > ${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()

# The version is project()'s; the newest entry of dist/changelog must be that version,
# and its date is the release's, in the manual page and the AppStream metadata.
file(STRINGS ${dist}/changelog changelog_lines)
list(GET changelog_lines 0 changelog_top)
if(NOT changelog_top MATCHES "^kelvane \\(([^)]*)\\) ")
  message(FATAL_ERROR "kelvane: dist/changelog does not start with an entry: '${changelog_top}'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "kelvane: the newest entry of dist/changelog is ${CMAKE_MATCH_1}, but the "
    "project's version is ${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION}")
endif()
list(FILTER changelog_lines INCLUDE REGEX "^ -- ")
list(GET changelog_lines 0 changelog_trailer)
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
if(NOT changelog_trailer MATCHES "  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "kelvane: the newest entry of dist/changelog has no date: '${changelog_trailer}'")
endif()
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
list(FIND months ${CMAKE_MATCH_2} month)
if(month LESS 0)
  message(FATAL_ERROR "kelvane: the newest entry of dist/changelog has no month: '${changelog_trailer}'")
endif()
math(EXPR month "${month} + 1")
string(LENGTH "${day}" day_digits)
if(day_digits EQUAL 1)
  set(day 0${day})
endif()
if(month LESS 10)
  set(month 0${month})
endif()
set(KELVANE_RELEASE_DATE ${year}-${month}-${day})

configure_file(${dist}/kelvane.6.in ${PROJECT_BINARY_DIR}/kelvane.6 @ONLY)
configure_file(${dist}/${KELVANE_APP_ID}.metainfo.xml.in ${PROJECT_BINARY_DIR}/${KELVANE_APP_ID}.metainfo.xml @ONLY)
kelvane_gzip(${PROJECT_BINARY_DIR}/kelvane.6 ${PROJECT_BINARY_DIR}/kelvane.6.gz)
kelvane_gzip(${dist}/changelog ${PROJECT_BINARY_DIR}/changelog.gz)

# The copyright file in Debian's machine-readable form, carrying the licence text as it
# stands in LICENSE (each line indented, empty lines as " .").
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE licence_lines)
set(KELVANE_LICENCE_TEXT "")
foreach(line IN LISTS licence_lines)
  if(line STREQUAL "")
    set(line ".")
  endif()
  string(APPEND KELVANE_LICENCE_TEXT " ${line}\n")
endforeach()
string(REGEX REPLACE "\n$" "" KELVANE_LICENCE_TEXT "${KELVANE_LICENCE_TEXT}")
configure_file(${dist}/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)

# The icon is drawn once as SVG; the bitmaps menus want are rendered from it.
find_program(KELVANE_RSVG_CONVERT rsvg-convert)
if(NOT KELVANE_RSVG_CONVERT)
  message(FATAL_ERROR "kelvane: rsvg-convert draws the icons and is missing: install the "
    "Debian package librsvg2-bin (apt-get install librsvg2-bin)")
endif()
set(icon_svg ${dist}/${KELVANE_APP_ID}.svg)
set(icon_pngs "")
foreach(size IN LISTS KELVANE_ICON_SIZES)
  set(png ${PROJECT_BINARY_DIR}/icons/${size}x${size}/${KELVANE_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}x${size}
    COMMAND ${KELVANE_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${icon_svg}
    DEPENDS ${icon_svg}
    VERBATIM)
  list(APPEND icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The window's own icon (_NET_WM_ICON) is these bitmaps too, compiled into the program as
# numbers, so that it reads no file at start.
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  message(FATAL_ERROR "kelvane: python3 turns the icons into the window's own and is missing: "
    "install the Debian package python3 (tools/deps.sh build)")
endif()
set(window_icon ${PROJECT_BINARY_DIR}/generated/window_icon.h)
add_custom_command(OUTPUT ${window_icon}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/generated
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/window-icon.py ${window_icon} ${icon_pngs}
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/window-icon.py ${icon_pngs}
  VERBATIM)
target_sources(kelvane_core PRIVATE ${window_icon})
target_include_directories(kelvane_core PRIVATE ${PROJECT_BINARY_DIR}/generated)

add_custom_target(kelvane_data ALL DEPENDS ${PROJECT_BINARY_DIR}/kelvane.6.gz
  ${PROJECT_BINARY_DIR}/changelog.gz ${icon_pngs})
# Building only the program (as tools/run.sh does) still leaves a tree that installs.
add_dependencies(kelvane kelvane_data)

# The compiler's version strings are of no use in the shipped binary.
if(CMAKE_OBJCOPY AND NOT WIN32 AND NOT APPLE)
  add_custom_command(TARGET kelvane POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:kelvane>
    VERBATIM)
endif()

install(TARGETS kelvane RUNTIME DESTINATION games)
install(FILES ${dist}/${KELVANE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_BINARY_DIR}/${KELVANE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_BINARY_DIR}/kelvane.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.gz
  DESTINATION ${doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Kelvane maintainers <maintainers@kelvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "spinning shapes falling through a box, in 3-D")
set(CPACK_PACKAGE_DESCRIPTION "A small interactive OpenGL animation: 35 spinning bodies of ten shapes fall\nthrough a grey box towards the camera and are replaced as they leave it.\nKeys pause, step, zoom and switch between perspective and orthographic views.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends come from the libraries the binary links (freeglut, GLU, GL, the C++ runtime),
# read by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# cpack names the build machine's architecture (dpkg --print-architecture): a cross
# build's package is its target's.
if(CMAKE_CROSSCOMPILING)
  if(NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    message(FATAL_ERROR "kelvane: no Debian architecture is known for the processor "
      "${CMAKE_SYSTEM_PROCESSOR}; add it to cmake/packaging.cmake")
  endif()
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
endif()
# The folders cpack creates while staging are 0755 whatever the builder's umask (under
# umask 002 they would be group-writable, which Debian's policy forbids); the files get
# their modes from the install rules. With SOURCE_DATE_EPOCH set, every staged file
# gets that time, as the package's own members do.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/packaging-staged-times.cmake)
include(CPack)

# Installs the program as a desktop program (binary, menu entry, manual page) and makes
# a Debian package of it with `cpack -G DEB`.
include(GNUInstallDirs)

# Debian ships manual pages compressed; -n keeps the package the same from build to build.
configure_file(${PROJECT_SOURCE_DIR}/dist/kelvane.6.in ${PROJECT_BINARY_DIR}/kelvane.6 @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/kelvane.6.gz
  COMMAND gzip -9n -c ${PROJECT_BINARY_DIR}/kelvane.6 > ${PROJECT_BINARY_DIR}/kelvane.6.gz
  DEPENDS ${PROJECT_BINARY_DIR}/kelvane.6
  VERBATIM)
add_custom_target(kelvane_manual ALL DEPENDS ${PROJECT_BINARY_DIR}/kelvane.6.gz)
# Building only the program (as tools/run.sh does) still leaves a tree that installs.
add_dependencies(kelvane kelvane_manual)

install(TARGETS kelvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/dist/kelvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_BINARY_DIR}/kelvane.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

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
include(CPack)

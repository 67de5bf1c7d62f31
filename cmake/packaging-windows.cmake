# The Windows program as a zip: kelvane.exe beside the README and the licence, at the
# top of the archive (`cpack -G ZIP`, kelvane-<version>-win64.zip).
install(TARGETS kelvane RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kelvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
# Stripped when linked, not when packed, so the zip holds the very file that was tested.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  target_link_options(kelvane PRIVATE -s)
endif()
include(CPack)

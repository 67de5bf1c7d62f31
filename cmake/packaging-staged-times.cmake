# Run by cpack on the staged files before it packs them: with SOURCE_DATE_EPOCH set (as
# tools/release.sh sets it, from the commit), every staged file and folder gets that
# time, so the archives carry the commit's time and not the build's.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
set(epoch $ENV{SOURCE_DATE_EPOCH})
if(NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "kelvane: SOURCE_DATE_EPOCH is '${epoch}', not a number of seconds")
endif()
if(NOT IS_DIRECTORY "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
  message(FATAL_ERROR "kelvane: no staged files in '${CPACK_TEMPORARY_INSTALL_DIRECTORY}'")
endif()
execute_process(
  COMMAND find "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" -exec touch -h -d @${epoch} {} +
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "kelvane: could not set the staged files' times")
endif()

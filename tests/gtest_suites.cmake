# Registers one CTest test per GoogleTest suite of a binary, its cases run in one
# process: for a binary whose every start is dear (an OpenGL context under qemu-user
# takes about a second of processor time before the first case can run). Included by
# ctest through the binary's include file (kelvane_add_gtests, tests/CMakeLists.txt), as
# GoogleTest's own discovery is: the suites are listed anew when the binary is newer than
# their list, and a binary that cannot list them fails with the words that module uses.
# Cases can be left out of their suite's run, by name; a name the binary lacks fails.
#
# Set before including: gtest_binary, gtest_launcher (a list), gtest_workdir, gtest_list
# (the file written and read), gtest_suffix (after each test's name, "Suite.*"),
# gtest_left_out (cases not to run, Suite.Case), gtest_properties (name value ... for
# every test).

function(kelvane_write_suite_list)
  # No list is left from before when this one cannot be made.
  file(REMOVE "${gtest_list}")
  execute_process(COMMAND ${gtest_launcher} ${gtest_binary} --gtest_list_tests
    WORKING_DIRECTORY ${gtest_workdir} TIMEOUT 60
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    string(REPLACE "\n" "\n    " output "${output}${errors}")
    message(FATAL_ERROR "Error running test executable.\n  Path: '${gtest_binary}'\n  Result: ${status}\n"
      "  Output:\n    ${output}\n")
  endif()
  # A case left out that the binary does not have (renamed, say) would leave out nothing.
  foreach(case IN LISTS gtest_left_out)
    execute_process(COMMAND ${gtest_launcher} ${gtest_binary} --gtest_list_tests --gtest_filter=${case}
      WORKING_DIRECTORY ${gtest_workdir} TIMEOUT 60 OUTPUT_VARIABLE listed ERROR_QUIET)
    string(REGEX REPLACE "^.*\\." "" case_name "${case}")
    if(NOT listed MATCHES "\n  ${case_name}(\n|  #)")
      message(FATAL_ERROR "${gtest_binary} has no case ${case} to leave out")
    endif()
  endforeach()
  # A suite's line is "Suite." or "Suite.  # TypeParam = ..."; its cases' lines start
  # with spaces.
  string(REGEX MATCHALL "(^|\n)[A-Za-z0-9_/]+\\.(  #[^\n]*)?(\n|$)" lines "${output}")
  set(properties "")
  foreach(word IN LISTS gtest_properties)
    string(APPEND properties " [==[${word}]==]")
  endforeach()
  set(command "")
  foreach(word IN LISTS gtest_launcher)
    string(APPEND command " [==[${word}]==]")
  endforeach()
  set(content "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    string(REGEX REPLACE "\\.( .*)?$" "" suite "${line}")
    set(name "${suite}.*${gtest_suffix}")
    set(left_out "")
    foreach(case IN LISTS gtest_left_out)
      string(REGEX REPLACE "\\.[^.]*$" "" case_suite "${case}")
      if(case_suite STREQUAL suite AND left_out)
        string(APPEND left_out ":${case}")
      elseif(case_suite STREQUAL suite)
        set(left_out "-${case}")
      endif()
    endforeach()
    string(APPEND content "add_test([=[${name}]=]${command} [==[${gtest_binary}]==] "
      "[==[--gtest_filter=${suite}.*${left_out}]==] --gtest_also_run_disabled_tests)\n"
      "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY [==[${gtest_workdir}]==] "
      "SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]${properties})\n")
  endforeach()
  file(WRITE "${gtest_list}" "${content}")
endfunction()

if(NOT EXISTS "${gtest_binary}")
  # As GoogleTest's discovery has it: a test that fails, named for the missing binary.
  get_filename_component(binary_name "${gtest_binary}" NAME)
  add_test(${binary_name}_NOT_BUILT ${binary_name}_NOT_BUILT)
  return()
endif()
# Made anew for a new binary, and for new settings (the including file) or a new script.
if(NOT EXISTS "${gtest_list}" OR NOT "${gtest_list}" IS_NEWER_THAN "${gtest_binary}" OR
   NOT "${gtest_list}" IS_NEWER_THAN "${CMAKE_PARENT_LIST_FILE}" OR
   NOT "${gtest_list}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}")
  kelvane_write_suite_list()
endif()
include("${gtest_list}")

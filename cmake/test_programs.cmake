# Until a GoogleTest program is built its cases are unknown, and gtest_discover_tests stands in
# one test, <target>_NOT_BUILT, whose command is a program of that name. vc_fail_while_unbuilt
# (target label), called after gtest_discover_tests, makes that program a script in the test's
# directory that fails saying what to build (instead of ctest's search through a dozen paths), and
# gives the stand-in the label, so that a labelled selection ("ctest -L unit" after "make run",
# which builds only the suite) fails rather than finding no test and passing. The stand-in sets
# up the fixture <target>_built: other tests that run the program require it, so that while it
# is missing they are "Not Run" for that failed dependency, before ctest searches for it.
function(vc_fail_while_unbuilt target label)
  file(GENERATE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/${target}_NOT_BUILT"
    CONTENT "#!/bin/sh
echo 'error: ${target} is not built: run make build (or cmake --build ${CMAKE_BINARY_DIR}) before ctest' >&2
exit 1
"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                     WORLD_EXECUTE)
  set(guard "${CMAKE_CURRENT_BINARY_DIR}/${target}_unbuilt_guard.cmake")
  file(GENERATE OUTPUT "${guard}" CONTENT
"if(NOT EXISTS \"$<TARGET_FILE:${target}>\")
  set_tests_properties(${target}_NOT_BUILT PROPERTIES LABELS ${label} FIXTURES_SETUP ${target}_built)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${guard}")
endfunction()

# vc_test_program(target LABEL label [TIMEOUT seconds] [WORKING_DIRECTORY dir]
#                 [SANITIZED_ARGS args...])
# Registers the GoogleTest program target with ctest. In the main build each of its tests, each
# table row, is a ctest test of its own, which ctest names and selects. In the sanitizer build the
# program runs whole, as one test with SANITIZED_ARGS: there each process pays the sanitizers'
# start-up and leak check, which, paid once per row, cost more than the rows themselves. TIMEOUT
# bounds one row; the whole program gets the longer bound below.
set(VC_SANITIZED_PROGRAM_TIMEOUT 900)
function(vc_test_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LABEL;TIMEOUT;WORKING_DIRECTORY" "SANITIZED_ARGS")
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  if(VYR_SANITIZE)
    add_test(NAME ${target} COMMAND ${target} ${arg_SANITIZED_ARGS}
             WORKING_DIRECTORY ${arg_WORKING_DIRECTORY})
    set_tests_properties(${target} PROPERTIES LABELS ${arg_LABEL}
                         TIMEOUT ${VC_SANITIZED_PROGRAM_TIMEOUT})
    return()
  endif()
  set(timeout)
  if(arg_TIMEOUT)
    set(timeout TIMEOUT ${arg_TIMEOUT})
  endif()
  # NO_PRETTY_VALUES: a row's ctest name is its GoogleTest name, without the "  # GetParam() = ..."
  # suffix, so that `ctest -R '^name$'` can anchor it.
  gtest_discover_tests(${target} WORKING_DIRECTORY ${arg_WORKING_DIRECTORY} NO_PRETTY_VALUES
                       PROPERTIES LABELS ${arg_LABEL} ${timeout})
  vc_fail_while_unbuilt(${target} ${arg_LABEL})
endfunction()

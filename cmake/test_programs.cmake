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

# Until a GoogleTest program is built its cases are unknown, and ctest's placeholder for it
# carries no label, so a labelled selection ("ctest -L unit" after "make run", which builds only
# the suite) would find no test and pass. vc_fail_while_unbuilt(target label), called beside
# gtest_discover_tests, adds a test under the label that fails while the program is missing,
# saying what to build.
function(vc_fail_while_unbuilt target label)
  set(guard "${CMAKE_CURRENT_BINARY_DIR}/${target}_unbuilt_guard.cmake")
  file(GENERATE OUTPUT "${guard}" CONTENT
"if(NOT EXISTS \"$<TARGET_FILE:${target}>\")
  add_test(${target}.not_built \"${CMAKE_COMMAND}\" -E echo
    \"error: ${target} is not built: run make build (or cmake --build ${CMAKE_BINARY_DIR}) before ctest\")
  set_tests_properties(${target}.not_built PROPERTIES LABELS ${label} WILL_FAIL TRUE)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${guard}")
endfunction()

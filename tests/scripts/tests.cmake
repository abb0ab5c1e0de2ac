# The README's commands, run against stand-ins for the package tools, the build
# and the program: nothing is installed or built, and only loopback is reached.
foreach(script deps run run_lock jobs)
    add_test(NAME script_${script}
             COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/tst_${script}.sh ${PROJECT_SOURCE_DIR}
                     $<TARGET_FILE:zorvel-sim>)
    set_tests_properties(script_${script} PROPERTIES ENVIRONMENT "${VANTREL_TEST_ENV}"
                                                     TIMEOUT 120 SKIP_RETURN_CODE 77)
endforeach()

# The connection dialog, the controller settings and the communications log.
set(conn_dir ${CMAKE_CURRENT_LIST_DIR})
vantrel_add_test(conn_dialog
    SOURCES ${conn_dir}/tst_connection_dialog.cpp ${conn_dir}/sleep_peer.cpp ${conn_dir}/sleep_peer.h
    LIBS vantrel_gui zorvel_sim_lib)
add_library(conn_dialog_sim STATIC ${conn_dir}/dialog_sim.cpp ${conn_dir}/dialog_sim.h)
target_link_libraries(conn_dialog_sim PUBLIC vantrel_gui zorvel_sim_lib)
vantrel_add_test(conn_end_to_end SOURCES ${conn_dir}/tst_connection_e2e.cpp LIBS conn_dialog_sim)
vantrel_add_test(conn_comm_log SOURCES ${conn_dir}/tst_comm_log.cpp LIBS vantrel_gui)
vantrel_add_test(conn_bench_log SOURCES ${conn_dir}/bench_comm_log.cpp LIBS vantrel_gui)
vantrel_add_test(conn_flood SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_connection_flood.cpp
                 LIBS vantrel_gui)
# The overload edits under a decimal-comma user locale.
add_test(NAME conn_dialog_decimal_comma
         COMMAND conn_dialog overloadEditTakesEitherSeparator overloadCurrentOverWholeRange)
set_tests_properties(conn_dialog_decimal_comma PROPERTIES ENVIRONMENT
    "${VANTREL_TEST_ENV};LC_ALL=de_DE.UTF-8;LANG=de_DE.UTF-8;VANTREL_EXPECT_DECIMAL_POINT=,")
add_test(NAME conn_dialog_decimal_point
         COMMAND conn_dialog overloadEditTakesEitherSeparator overloadCurrentOverWholeRange)
set_tests_properties(conn_dialog_decimal_point PROPERTIES ENVIRONMENT
    "${VANTREL_TEST_ENV};LC_ALL=C;LANG=C;VANTREL_EXPECT_DECIMAL_POINT=.")
# The link test end to end: each short run takes about 20 s of real pacing.
vantrel_add_test(conn_link_test_e2e
    SOURCES ${conn_dir}/tst_link_test_e2e.cpp ${CMAKE_CURRENT_LIST_DIR}/../link/expected_link_test.h
    LIBS conn_dialog_sim)

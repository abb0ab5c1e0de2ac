vantrel_add_test(tst_controller_link SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_controller_link.cpp
                 LIBS vantrel_core)
vantrel_add_test(bench_readline SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_readline.cpp
                 LIBS vantrel_core)
vantrel_add_test(tst_link_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_link_test.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/expected_link_test.h LIBS vantrel_core)

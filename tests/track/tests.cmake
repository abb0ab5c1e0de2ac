vantrel_add_test(tst_track_cycle SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_track_cycle.cpp
                 LIBS vantrel_core)

add_library(track_test_fixture STATIC ${CMAKE_CURRENT_LIST_DIR}/track_fixture.cpp
                                      ${CMAKE_CURRENT_LIST_DIR}/track_fixture.h)
target_link_libraries(track_test_fixture PUBLIC vantrel_gui vantrel_test_support)

vantrel_add_test(tst_track_queue SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_track_queue.cpp
                 LIBS track_test_fixture)
vantrel_add_test(tst_track_replies SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_track_replies.cpp
                 LIBS track_test_fixture)
vantrel_add_test(tst_track_engine_panel SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_track_engine_panel.cpp
                 LIBS track_test_fixture)
vantrel_add_test(tst_track_functions SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_track_functions.cpp
                 LIBS track_test_fixture)
vantrel_add_test(tst_track_open_close SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_track_open_close.cpp
                 LIBS track_test_fixture)
vantrel_add_test(tst_track_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_track_e2e.cpp
                 LIBS vantrel_gui vantrel_test_support zorvel_sim_lib)

vantrel_add_test(tst_eng_cab SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_eng_cab.cpp LIBS vantrel_core)
add_test(NAME tst_eng_cab_decimal_comma COMMAND tst_eng_cab scaleText)
set_tests_properties(tst_eng_cab_decimal_comma PROPERTIES
                     ENVIRONMENT "${VANTREL_TEST_ENV};LC_ALL=de_DE.UTF-8" TIMEOUT 60)
vantrel_add_test(tst_eng_form SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_eng_form.cpp
                 LIBS track_test_fixture)
add_test(NAME tst_eng_form_decimal_comma COMMAND tst_eng_form sizeScalesEverything savedSection)
set_tests_properties(tst_eng_form_decimal_comma PROPERTIES
                     ENVIRONMENT "${VANTREL_TEST_ENV};LC_ALL=de_DE.UTF-8" TIMEOUT 60)
vantrel_add_test(tst_eng_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_eng_e2e.cpp
                 LIBS vantrel_gui vantrel_test_support zorvel_sim_lib)

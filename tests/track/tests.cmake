vantrel_add_test(tst_track_cycle SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_track_cycle.cpp
                 LIBS vantrel_core)

add_library(track_test_fixture STATIC ${CMAKE_CURRENT_LIST_DIR}/track_fixture.cpp
                                      ${CMAKE_CURRENT_LIST_DIR}/track_fixture.h)
target_link_libraries(track_test_fixture PUBLIC window_link_fixture)

add_library(sim_track_fixture STATIC ${CMAKE_CURRENT_LIST_DIR}/sim_track_fixture.cpp
                                     ${CMAKE_CURRENT_LIST_DIR}/sim_track_fixture.h)
target_link_libraries(sim_track_fixture PUBLIC vantrel_gui vantrel_test_support zorvel_sim_lib)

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
                 LIBS sim_track_fixture)
vantrel_add_test(tst_volume SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_volume.cpp
                 LIBS track_test_fixture)
vantrel_add_test(tst_acc_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_acc_test.cpp
                 LIBS track_test_fixture)
vantrel_add_test(tst_volume_acc_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_volume_acc_e2e.cpp
                 LIBS sim_track_fixture)
vantrel_add_test(tst_track_diagram_core SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_track_diagram_core.cpp
                 LIBS vantrel_core)
vantrel_add_test(tst_track_diagram SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_track_diagram.cpp
                 LIBS track_test_fixture)
target_compile_definitions(tst_track_diagram PRIVATE
                           VANTREL_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
vantrel_add_test(tst_track_diagram_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_track_diagram_e2e.cpp
                 LIBS sim_track_fixture)
vantrel_add_test(bench_diagram_zoom SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_diagram_zoom.cpp
                 LIBS track_test_fixture)
vantrel_add_test(tst_dcc_packets SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_dcc_packets.cpp
                 LIBS vantrel_core)
vantrel_add_test(bench_dcc_packets SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_dcc_packets.cpp
                 LIBS vantrel_core)
vantrel_add_test(tst_packet_editor SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_packet_editor.cpp
                 LIBS vantrel_gui vantrel_test_support)
vantrel_add_test(tst_track_packets SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_track_packets.cpp
                 LIBS track_test_fixture)
vantrel_add_test(tst_packet_buttons_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_packet_buttons_e2e.cpp
                 LIBS sim_track_fixture)
vantrel_add_test(bench_track_flood SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_track_flood.cpp
                 LIBS vantrel_gui vantrel_test_support)

vantrel_add_test(tst_eng_cab SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_eng_cab.cpp LIBS vantrel_core)
add_test(NAME tst_eng_cab_decimal_comma COMMAND tst_eng_cab scaleText)
set_tests_properties(tst_eng_cab_decimal_comma PROPERTIES ENVIRONMENT
    "${VANTREL_TEST_ENV};LC_ALL=de_DE.UTF-8;VANTREL_EXPECT_DECIMAL_POINT=," TIMEOUT 60)
# Digits 0-9 also where the locale has digits of its own, with its separator.
add_test(NAME tst_eng_cab_native_digits COMMAND tst_eng_cab scaleText)
set_tests_properties(tst_eng_cab_native_digits PROPERTIES ENVIRONMENT
    "${VANTREL_TEST_ENV};LC_ALL=ar_EG.UTF-8;LANG=ar_EG.UTF-8;VANTREL_EXPECT_DECIMAL_POINT=٫" TIMEOUT 60)
vantrel_add_test(tst_eng_form SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_eng_form.cpp
                 LIBS track_test_fixture)
add_test(NAME tst_eng_form_decimal_comma COMMAND tst_eng_form sizeScalesEverything savedSection)
set_tests_properties(tst_eng_form_decimal_comma PROPERTIES ENVIRONMENT
    "${VANTREL_TEST_ENV};LC_ALL=de_DE.UTF-8;VANTREL_EXPECT_DECIMAL_POINT=," TIMEOUT 60)
add_test(NAME tst_eng_form_native_digits COMMAND tst_eng_form sizeScalesEverything savedSection)
set_tests_properties(tst_eng_form_native_digits PROPERTIES ENVIRONMENT
    "${VANTREL_TEST_ENV};LC_ALL=ar_EG.UTF-8;LANG=ar_EG.UTF-8;VANTREL_EXPECT_DECIMAL_POINT=٫" TIMEOUT 60)
vantrel_add_test(tst_eng_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_eng_e2e.cpp
                 LIBS sim_track_fixture)
vantrel_add_test(bench_eng_windows SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_eng_windows.cpp
                 LIBS sim_track_fixture)
vantrel_add_test(tst_track_lost_port SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_track_lost_port.cpp
                 LIBS window_link_fixture)

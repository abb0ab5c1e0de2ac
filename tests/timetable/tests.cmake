vantrel_add_test(tst_timetable_rules SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_timetable_rules.cpp
                 LIBS vantrel_core)

add_library(timetable_test_fixture STATIC ${CMAKE_CURRENT_LIST_DIR}/timetable_fixture.cpp
                                          ${CMAKE_CURRENT_LIST_DIR}/timetable_fixture.h)
target_link_libraries(timetable_test_fixture PUBLIC window_link_fixture)

vantrel_add_test(tst_timetable_edit SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_timetable_edit.cpp
                 LIBS timetable_test_fixture)
vantrel_add_test(tst_timetable_run SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_timetable_run.cpp
                 LIBS timetable_test_fixture)
vantrel_add_test(tst_timetable_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_timetable_file.cpp
                 LIBS timetable_test_fixture)
vantrel_add_test(tst_timetable_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_timetable_e2e.cpp
                 LIBS vantrel_gui vantrel_test_support zorvel_sim_lib)

# Over a minute long, so run by hand: the figures of a 60-second run.
add_executable(bench_timetable_run ${CMAKE_CURRENT_LIST_DIR}/bench_timetable_run.cpp)
target_link_libraries(bench_timetable_run PRIVATE vantrel_gui vantrel_test_support zorvel_sim_lib
                                                  Qt6::Test)

vantrel_add_test(tst_timetable_rules SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_timetable_rules.cpp
                 LIBS vantrel_core)

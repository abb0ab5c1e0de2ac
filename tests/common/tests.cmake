vantrel_add_test(tst_common SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_common.cpp LIBS vantrel_gui)
vantrel_add_test(tst_user_number SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_user_number.cpp LIBS vantrel_core)
vantrel_add_test(tst_qt_dialogs SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_qt_dialogs.cpp LIBS vantrel_gui)
vantrel_add_test(tst_bounded_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_bounded_file.cpp LIBS vantrel_core)

vantrel_add_test(tst_start_window SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_start_window.cpp
                 LIBS vantrel_gui)
# The caption follows the user's number format: a decimal comma gives "Zorvel 2,2".
add_test(NAME tst_start_window_decimal_comma COMMAND tst_start_window caption)
set_tests_properties(tst_start_window_decimal_comma PROPERTIES ENVIRONMENT
    "${VANTREL_TEST_ENV};LC_ALL=de_DE.UTF-8;LANG=de_DE.UTF-8;VANTREL_EXPECT_CAPTION=Zorvel 2,2")
# ASCII digits also where the locale has digits of its own, with its separator.
add_test(NAME tst_start_window_native_digits COMMAND tst_start_window caption)
set_tests_properties(tst_start_window_native_digits PROPERTIES ENVIRONMENT
    "${VANTREL_TEST_ENV};LC_ALL=ar_EG.UTF-8;LANG=ar_EG.UTF-8;VANTREL_EXPECT_CAPTION=Zorvel 2٫2")

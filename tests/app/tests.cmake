vantrel_add_test(tst_start_window SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_start_window.cpp
                 LIBS vantrel_gui)
# The caption follows the user's number format: a decimal comma gives "Zorvel 2,2".
add_test(NAME tst_start_window_decimal_comma COMMAND tst_start_window caption)
set_tests_properties(tst_start_window_decimal_comma PROPERTIES ENVIRONMENT
    "${VANTREL_TEST_ENV};LC_ALL=de_DE.UTF-8;LANG=de_DE.UTF-8;VANTREL_EXPECT_CAPTION=Zorvel 2,2")
add_test(NAME tst_start_window_decimal_point COMMAND tst_start_window caption)
set_tests_properties(tst_start_window_decimal_point PROPERTIES ENVIRONMENT
    "${VANTREL_TEST_ENV};LC_ALL=C;LANG=C;VANTREL_EXPECT_CAPTION=Zorvel 2.2")
# ASCII digits also where the locale has digits of its own, with its separator.
add_test(NAME tst_start_window_native_digits COMMAND tst_start_window caption)
set_tests_properties(tst_start_window_native_digits PROPERTIES ENVIRONMENT
    "${VANTREL_TEST_ENV};LC_ALL=ar_EG.UTF-8;LANG=ar_EG.UTF-8;VANTREL_EXPECT_CAPTION=Zorvel 2٫2")
vantrel_add_test(tst_update_fetch SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_update_fetch.cpp
                 LIBS vantrel_core)
vantrel_add_test(tst_update_check SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_update_check.cpp
                 LIBS vantrel_gui)
# Under a decimal comma the latest-version message reads 2,2 and "2.3" is still newer.
add_test(NAME tst_update_check_decimal_comma COMMAND tst_update_check answers)
set_tests_properties(tst_update_check_decimal_comma PROPERTIES ENVIRONMENT
    "${VANTREL_TEST_ENV};LC_ALL=de_DE.UTF-8;LANG=de_DE.UTF-8;VANTREL_EXPECT_DECIMAL_POINT=,")
# In Arabic it reads 2٫2, with digits 0-9 as the release date beside it.
add_test(NAME tst_update_check_native_digits COMMAND tst_update_check answers)
set_tests_properties(tst_update_check_native_digits PROPERTIES ENVIRONMENT
    "${VANTREL_TEST_ENV};LC_ALL=ar_EG.UTF-8;LANG=ar_EG.UTF-8;VANTREL_EXPECT_DECIMAL_POINT=٫")

vantrel_add_test(tst_ini_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_ini_file.cpp
                 LIBS vantrel_core)
vantrel_add_test(tst_layout_save SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_layout_save.cpp
                 LIBS track_test_fixture)
add_test(NAME tst_layout_save_decimal_comma
         COMMAND tst_layout_save windowScaleText smallLayoutExactly)
set_tests_properties(tst_layout_save_decimal_comma PROPERTIES ENVIRONMENT
    "${VANTREL_TEST_ENV};LC_ALL=de_DE.UTF-8;VANTREL_EXPECT_DECIMAL_POINT=," TIMEOUT 60)
# Digits 0-9 also where the locale has digits of its own, with its separator.
add_test(NAME tst_layout_save_native_digits
         COMMAND tst_layout_save windowScaleText smallLayoutExactly)
set_tests_properties(tst_layout_save_native_digits PROPERTIES ENVIRONMENT
    "${VANTREL_TEST_ENV};LC_ALL=ar_EG.UTF-8;LANG=ar_EG.UTF-8;VANTREL_EXPECT_DECIMAL_POINT=٫" TIMEOUT 60)
vantrel_add_test(tst_layout_load_core SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_layout_load_core.cpp
                 LIBS vantrel_core)
# A window scale written with either separator, under each kind of locale.
add_test(NAME tst_layout_load_core_decimal_comma COMMAND tst_layout_load_core windowScale)
set_tests_properties(tst_layout_load_core_decimal_comma PROPERTIES ENVIRONMENT
    "${VANTREL_TEST_ENV};LC_ALL=de_DE.UTF-8;LANG=de_DE.UTF-8;VANTREL_EXPECT_DECIMAL_POINT=," TIMEOUT 60)
add_test(NAME tst_layout_load_core_decimal_point COMMAND tst_layout_load_core windowScale)
set_tests_properties(tst_layout_load_core_decimal_point PROPERTIES ENVIRONMENT
    "${VANTREL_TEST_ENV};LC_ALL=C;LANG=C;VANTREL_EXPECT_DECIMAL_POINT=." TIMEOUT 60)
add_test(NAME tst_layout_load_core_native_digits COMMAND tst_layout_load_core windowScale)
set_tests_properties(tst_layout_load_core_native_digits PROPERTIES ENVIRONMENT
    "${VANTREL_TEST_ENV};LC_ALL=ar_EG.UTF-8;LANG=ar_EG.UTF-8;VANTREL_EXPECT_DECIMAL_POINT=٫" TIMEOUT 60)
vantrel_add_test(tst_layout_load SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_layout_load.cpp
                 LIBS track_test_fixture)
target_compile_definitions(tst_layout_load PRIVATE
                           LAYOUT_GOLDEN="${CMAKE_CURRENT_LIST_DIR}/golden.dsf")
add_test(NAME tst_layout_load_decimal_comma COMMAND tst_layout_load goldenRoundTrip)
set_tests_properties(tst_layout_load_decimal_comma PROPERTIES ENVIRONMENT
    "${VANTREL_TEST_ENV};LC_ALL=de_DE.UTF-8;VANTREL_EXPECT_DECIMAL_POINT=," TIMEOUT 60)
add_test(NAME tst_layout_load_native_digits COMMAND tst_layout_load goldenRoundTrip)
set_tests_properties(tst_layout_load_native_digits PROPERTIES ENVIRONMENT
    "${VANTREL_TEST_ENV};LC_ALL=ar_EG.UTF-8;LANG=ar_EG.UTF-8;VANTREL_EXPECT_DECIMAL_POINT=٫" TIMEOUT 60)
vantrel_add_test(bench_layout_load SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_layout_load.cpp
                 LIBS track_test_fixture)
vantrel_add_test(tst_layout_load_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_layout_load_e2e.cpp
                 LIBS sim_track_fixture)
target_compile_definitions(tst_layout_load_e2e PRIVATE
                           LAYOUT_GOLDEN="${CMAKE_CURRENT_LIST_DIR}/golden.dsf")

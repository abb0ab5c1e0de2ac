# Service-mode programming: the rules without widgets, the window on a socket
# pair and on a serial port that goes away, and the whole path against the
# controller stand-in.
set(service_dir ${CMAKE_CURRENT_LIST_DIR})
vantrel_add_test(tst_service_rules SOURCES ${service_dir}/tst_service_rules.cpp LIBS vantrel_core)

add_library(service_test_fixture STATIC ${service_dir}/service_fixture.cpp
                                        ${service_dir}/service_fixture.h)
target_link_libraries(service_test_fixture PUBLIC window_link_fixture)

vantrel_add_test(tst_service_window SOURCES ${service_dir}/tst_service_window.cpp
                 LIBS service_test_fixture)
vantrel_add_test(tst_service_port_lost SOURCES ${service_dir}/tst_service_port_lost.cpp
                 LIBS service_test_fixture)
vantrel_add_test(tst_service_e2e SOURCES ${service_dir}/tst_service_e2e.cpp
                 LIBS vantrel_gui vantrel_test_support zorvel_sim_lib)

# Not a test: figures taken by hand against a separate zorvel-sim.
add_executable(bench_service ${service_dir}/bench_service.cpp)
target_link_libraries(bench_service PRIVATE vantrel_gui vantrel_test_support)

vantrel_add_test(link_os_serial SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_serial_adapter.cpp LIBS vantrel_core)
vantrel_add_test(link_os_sockets SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_socket_adapter.cpp LIBS vantrel_core)
vantrel_add_test(link_os_ping SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_ping.cpp LIBS vantrel_core)

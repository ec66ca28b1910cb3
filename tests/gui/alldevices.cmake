corvane_qtest(test_gui_alldevices LABEL windows SOURCES ${CMAKE_CURRENT_LIST_DIR}/AllDevicesWindowTest.cpp)

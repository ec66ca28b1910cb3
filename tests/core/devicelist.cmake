corvane_gtest(test_core_devicelist LABEL windows SOURCES ${CMAKE_CURRENT_LIST_DIR}/DeviceListFileTest.cpp LINK corvane_core)

corvane_qtest(test_gui_alerts LABEL alerts SOURCES ${CMAKE_CURRENT_LIST_DIR}/AlertsTest.cpp)

corvane_qtest(test_gui_windows LABEL windows SOURCES ${CMAKE_CURRENT_LIST_DIR}/WindowsTest.cpp)

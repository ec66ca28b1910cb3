corvane_qtest(test_gui_darkmode LABEL windows SOURCES ${CMAKE_CURRENT_LIST_DIR}/darkmode_test.cpp)

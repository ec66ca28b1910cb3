corvane_qtest(test_gui_updatewindow LABEL services2 SOURCES ${CMAKE_CURRENT_LIST_DIR}/UpdateWindowTest.cpp)

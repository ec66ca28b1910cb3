corvane_qtest(test_gui_listcontrol LABEL gui SOURCES ${CMAKE_CURRENT_LIST_DIR}/ListControlTest.cpp)

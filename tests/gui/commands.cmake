corvane_qtest(test_gui_commands LABEL gui SOURCES ${CMAKE_CURRENT_LIST_DIR}/CommandsTest.cpp)

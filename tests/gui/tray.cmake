corvane_qtest(test_gui_trayicon LABEL windows SOURCES ${CMAKE_CURRENT_LIST_DIR}/tray_icon_test.cpp)

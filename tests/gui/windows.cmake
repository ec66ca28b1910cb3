corvane_qtest(test_gui_windows LABEL windows SOURCES ${CMAKE_CURRENT_LIST_DIR}/WindowsTest.cpp)
# Pictures of the main window in French and of the activity window in dark
# mode, saved for review under the build folder (not compared).
corvane_qtest(test_gui_screenshots LABEL windows SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScreenshotTest.cpp)
if(TARGET test_gui_screenshots)
  target_compile_definitions(test_gui_screenshots PRIVATE CORVANE_SCREENSHOT_DIR="${PROJECT_BINARY_DIR}/screenshots")
endif()

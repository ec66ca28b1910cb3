corvane_qtest(test_gui_listcontrol LABEL gui SOURCES ${CMAKE_CURRENT_LIST_DIR}/ListControlTest.cpp)

# Starts the real program twice (offscreen, private folders): it needs the binary.
corvane_qtest(test_gui_instance LABEL gui SOURCES ${CMAKE_CURRENT_LIST_DIR}/SingleInstanceTest.cpp
  LINK PkgConfig::SQLITE3)
if(TARGET test_gui_instance)
  target_compile_definitions(test_gui_instance PRIVATE CORVANE_PROGRAM_PATH="$<TARGET_FILE:${CORVANE_PROGRAM}>")
  add_dependencies(test_gui_instance ${CORVANE_PROGRAM})
endif()

corvane_qtest(test_gui_mainwindow LABEL gui SOURCES ${CMAKE_CURRENT_LIST_DIR}/MainWindowTest.cpp)
corvane_qtest(test_gui_scanstate LABEL gui SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScanStateTest.cpp)

if(CORVANE_GUI)
  corvane_benchmark(corvane_benchmark_listcontrol SOURCES ${CMAKE_CURRENT_LIST_DIR}/ListControlBenchmark.cpp
    LINK corvane_gui)
endif()

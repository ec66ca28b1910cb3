# The real program in a lab (root): a device that left between two scans.
if(TARGET ${CORVANE_PROGRAM})
  corvane_gtest(test_departed_lab LABEL scan ROOT SOURCES ${CMAKE_CURRENT_LIST_DIR}/DepartedDeviceLabTest.cpp
    LINK corvane_core)
  target_compile_definitions(test_departed_lab PRIVATE CORVANE_PROGRAM_PATH="$<TARGET_FILE:${CORVANE_PROGRAM}>")
  add_dependencies(test_departed_lab ${CORVANE_PROGRAM})
endif()

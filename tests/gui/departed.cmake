# The real program in a lab (root): a device that left between two scans.
corvane_program_lab(test_departed_lab LABEL scan SOURCES ${CMAKE_CURRENT_LIST_DIR}/DepartedDeviceLabTest.cpp)

corvane_fuzzer(fuzz_device_list SOURCES ${CMAKE_CURRENT_LIST_DIR}/DeviceListFuzz.cpp LINK corvane_core)

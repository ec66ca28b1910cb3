corvane_qtest(test_scan_queue LABEL scan SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScanQueueTest.cpp)
corvane_qtest(test_scan_engine LABEL scan SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScanEngineTest.cpp)

# The real program in a lab of network namespaces (root).
corvane_program_lab(test_scan_lab LABEL scan SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScanLabTest.cpp)

# A full lab /24 through the scan engine with real probes (root; run by hand).
if(CORVANE_GUI)
  corvane_benchmark(bench_scan_subnet SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScanBenchmark.cpp LINK corvane_gui)
endif()

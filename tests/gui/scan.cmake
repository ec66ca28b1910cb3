corvane_qtest(test_scan_queue LABEL scan SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScanQueueTest.cpp)

corvane_gtest(test_core_database LABEL storage SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DatabaseTest.cpp ${CMAKE_CURRENT_LIST_DIR}/DatabaseFileSafetyTest.cpp
  LINK corvane_core)
corvane_gtest(test_core_devicestore LABEL storage SOURCES ${CMAKE_CURRENT_LIST_DIR}/DeviceStoreTest.cpp LINK corvane_core)
corvane_gtest(test_core_partiallist LABEL storage SOURCES ${CMAKE_CURRENT_LIST_DIR}/PartialListTest.cpp LINK corvane_core)
corvane_gtest(test_core_crashsafety LABEL storage SOURCES ${CMAKE_CURRENT_LIST_DIR}/CrashSafetyTest.cpp LINK corvane_core)
corvane_benchmark(benchmark_storage SOURCES ${CMAKE_CURRENT_LIST_DIR}/StorageBenchmark.cpp LINK corvane_core)

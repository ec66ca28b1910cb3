corvane_gtest(test_net_services LABEL services SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/VendorDictTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CustomRangeTest.cpp
  LINK corvane_net)
corvane_benchmark(bench_services SOURCES ${CMAKE_CURRENT_LIST_DIR}/ServicesBenchmark.cpp LINK corvane_net)

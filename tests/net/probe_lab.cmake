corvane_gtest(test_net_probe_lab LABEL probe ROOT SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProbeLabTest.cpp
  LINK corvane_net)
corvane_benchmark(bench_net_probe_subnet SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProbeSubnetBenchmark.cpp LINK corvane_net)
corvane_gtest(test_net_departed_lab LABEL probe ROOT SOURCES ${CMAKE_CURRENT_LIST_DIR}/DepartedPeerLabTest.cpp
  LINK corvane_net)
corvane_gtest(test_net_wire_names LABEL probe ROOT SOURCES ${CMAKE_CURRENT_LIST_DIR}/WireNamesLabTest.cpp
  LINK corvane_net)
corvane_gtest(test_net_mac_lab LABEL probe ROOT SOURCES ${CMAKE_CURRENT_LIST_DIR}/MacLabTest.cpp
  LINK corvane_net)

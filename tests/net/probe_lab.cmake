corvane_gtest(test_net_probe_lab LABEL probe ROOT SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProbeLabTest.cpp
  LINK corvane_net)

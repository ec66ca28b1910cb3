corvane_gtest(test_net_probe_parsers LABEL probe
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/NetBiosStatusTest.cpp ${CMAKE_CURRENT_LIST_DIR}/HttpTitleTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProbeHelpersTest.cpp ${CMAKE_CURRENT_LIST_DIR}/MacConsensusTest.cpp
  LINK corvane_net)

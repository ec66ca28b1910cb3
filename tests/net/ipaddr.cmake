corvane_gtest(test_net_ipaddr LABEL foundations SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/IPAddrTest.cpp ${CMAKE_CURRENT_LIST_DIR}/HWAddrTest.cpp
  LINK corvane_net)

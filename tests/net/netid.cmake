corvane_gtest(test_net_netid LABEL netid SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DeviceIdTest.cpp ${CMAKE_CURRENT_LIST_DIR}/NetIdTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NetIdTestServer.cpp
  LINK corvane_net)
corvane_gtest(test_net_netid_lab LABEL netid ROOT SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/NetIdLabTest.cpp ${CMAKE_CURRENT_LIST_DIR}/NetIdTestServer.cpp
  LINK corvane_net)

corvane_gtest(test_net_iflist LABEL adapters-dhcp SOURCES ${CMAKE_CURRENT_LIST_DIR}/IfListTest.cpp LINK corvane_net)
corvane_gtest(test_net_iflist_lab LABEL adapters-dhcp ROOT SOURCES ${CMAKE_CURRENT_LIST_DIR}/IfListLabTest.cpp
  LINK corvane_net)

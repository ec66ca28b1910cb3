corvane_gtest(test_net_dhcp_packet LABEL adapters-dhcp SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DhcpPacketTest.cpp LINK corvane_net)

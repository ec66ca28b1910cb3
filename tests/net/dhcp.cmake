corvane_gtest(test_net_dhcp_packet LABEL adapters-dhcp SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DhcpPacketTest.cpp LINK corvane_net)
corvane_gtest(test_net_dhcp_listener_lab LABEL adapters-dhcp ROOT SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DhcpThreadLabTest.cpp LINK corvane_net)
corvane_gtest(test_net_dhcp_confirmer LABEL adapters-dhcp SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DhcpConfirmerTest.cpp LINK corvane_net)
corvane_gtest(test_net_sighting_queue LABEL adapters-dhcp SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/SightingQueueTest.cpp LINK corvane_net)

corvane_fuzzer(dhcp_packet SOURCES ${CMAKE_CURRENT_LIST_DIR}/DhcpPacketFuzz.cpp LINK corvane_net)

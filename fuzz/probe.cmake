corvane_fuzzer(fuzz_netbios_reply SOURCES ${CMAKE_CURRENT_LIST_DIR}/NetBiosReplyFuzz.cpp LINK corvane_net)
corvane_fuzzer(fuzz_http_title SOURCES ${CMAKE_CURRENT_LIST_DIR}/HttpTitleFuzz.cpp LINK corvane_net)
corvane_fuzzer(fuzz_arp_reply SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArpReplyFuzz.cpp LINK corvane_net)

corvane_fuzzer(fuzz_strtoipv4 SOURCES ${CMAKE_CURRENT_LIST_DIR}/StrToIPv4Fuzz.cpp LINK corvane_net)
corvane_fuzzer(fuzz_strtoipv6 SOURCES ${CMAKE_CURRENT_LIST_DIR}/StrToIPv6Fuzz.cpp LINK corvane_net)
corvane_fuzzer(fuzz_strtomac SOURCES ${CMAKE_CURRENT_LIST_DIR}/StrToMACFuzz.cpp LINK corvane_net)

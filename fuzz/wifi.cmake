corvane_fuzzer(wifi_ssid SOURCES ${CMAKE_CURRENT_LIST_DIR}/WifiSsidFuzz.cpp LINK corvane_net)

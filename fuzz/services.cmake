corvane_fuzzer(fuzz_language_data SOURCES ${CMAKE_CURRENT_LIST_DIR}/LanguageDataFuzz.cpp LINK corvane_base)
corvane_fuzzer(fuzz_custom_range SOURCES ${CMAKE_CURRENT_LIST_DIR}/CustomRangeFuzz.cpp LINK corvane_net)

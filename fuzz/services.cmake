corvane_fuzzer(fuzz_language_data SOURCES ${CMAKE_CURRENT_LIST_DIR}/LanguageDataFuzz.cpp LINK corvane_base)

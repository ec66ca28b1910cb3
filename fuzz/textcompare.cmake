corvane_fuzzer(fuzz_textcompare SOURCES ${CMAKE_CURRENT_LIST_DIR}/TextCompareFuzz.cpp LINK corvane_core corvane_base)

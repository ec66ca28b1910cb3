corvane_fuzzer(fuzz_netid_answer SOURCES ${CMAKE_CURRENT_LIST_DIR}/NetIdAnswerFuzz.cpp LINK corvane_net)

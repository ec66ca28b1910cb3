corvane_fuzzer(fuzz_storage_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/StorageFileFuzz.cpp LINK corvane_core)

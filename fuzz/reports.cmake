corvane_fuzzer(fuzz_report_writers SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReportWritersFuzzer.cpp LINK corvane_reports)

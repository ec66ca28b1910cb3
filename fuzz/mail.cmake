corvane_fuzzer(fuzz_mail_recipients SOURCES ${CMAKE_CURRENT_LIST_DIR}/mail_recipients.cpp LINK corvane_core)
corvane_fuzzer(fuzz_mail_server SOURCES ${CMAKE_CURRENT_LIST_DIR}/mail_server.cpp LINK corvane_core)

corvane_gtest(test_core_mail LABEL services2 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/MailFormatTest.cpp ${CMAKE_CURRENT_LIST_DIR}/MailSendTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SmtpTestServer.cpp
  LINK corvane_core nlohmann_json::nlohmann_json)

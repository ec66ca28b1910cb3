# One case sends through a local SMTP server (Python's aiosmtpd on 127.0.0.1).
corvane_qtest(test_gui_alerts LABEL alerts SOURCES ${CMAKE_CURRENT_LIST_DIR}/AlertsTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/core/SmtpTestServer.cpp
  LINK nlohmann_json::nlohmann_json)

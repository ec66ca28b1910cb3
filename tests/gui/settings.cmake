# The settings window; its test message goes to the SMTP test server on 127.0.0.1.
corvane_qtest(test_gui_settings LABEL settings SOURCES ${CMAKE_CURRENT_LIST_DIR}/SettingsWindowTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/core/SmtpTestServer.cpp
  LINK nlohmann_json::nlohmann_json)

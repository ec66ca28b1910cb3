corvane_gtest(test_core_update LABEL services2 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/UpdateTest.cpp ${CMAKE_CURRENT_LIST_DIR}/HttpTestServer.cpp
  LINK corvane_core)

corvane_gtest(test_core_hash LABEL foundations SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/HashTest.cpp ${CMAKE_CURRENT_LIST_DIR}/TextCompareTest.cpp
  LINK corvane_core)

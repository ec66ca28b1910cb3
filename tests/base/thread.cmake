corvane_gtest(test_base_thread LABEL foundations SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ThreadTest.cpp ${CMAKE_CURRENT_LIST_DIR}/DateTimeTest.cpp
  LINK corvane_base)

corvane_gtest(test_base_readable_text LABEL probe SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReadableTextTest.cpp
  LINK corvane_base)

corvane_gtest(test_base_sqlite LABEL foundations SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/SQLiteDBTest.cpp ${CMAKE_CURRENT_LIST_DIR}/UnicodeTest.cpp
  LINK corvane_base)

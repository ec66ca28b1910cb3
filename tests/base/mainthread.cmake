corvane_gtest(test_base_mainthread LABEL foundations SOURCES ${CMAKE_CURRENT_LIST_DIR}/MainThreadTest.cpp
  LINK corvane_base)

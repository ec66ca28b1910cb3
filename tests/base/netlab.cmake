corvane_gtest(test_support_netlab LABEL foundations ROOT SOURCES ${CMAKE_CURRENT_LIST_DIR}/NetLabTest.cpp
  LINK corvane_base)

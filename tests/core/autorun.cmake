corvane_gtest(test_core_autorun LABEL services2 SOURCES ${CMAKE_CURRENT_LIST_DIR}/AutoRunTest.cpp LINK corvane_core)

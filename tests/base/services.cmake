corvane_gtest(test_base_services LABEL services SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/OSUtilTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LanguageTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LanguageDataTest.cpp
  LINK corvane_base)

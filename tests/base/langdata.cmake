corvane_gtest(test_base_langdata LABEL services SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/LangDataTest.cpp
  LINK corvane_base)

# The committed resources/LANGDATA.txt must be the one that the sources in
# resources/lang/ assemble to.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME langdata_sources_assembled
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/make-langdata.py --check)
  set_tests_properties(langdata_sources_assembled PROPERTIES LABELS services)
endif()

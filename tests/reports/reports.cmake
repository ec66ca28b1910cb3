# Report writers: text layers, the five formats, the golden files, and the
# documents read back by python3's standard parsers.
find_program(CORVANE_PYTHON3 NAMES python3)
if(NOT CORVANE_PYTHON3)
  set(CORVANE_PYTHON3 "")
endif()

add_library(corvane_reports_testdriver STATIC ${CMAKE_CURRENT_LIST_DIR}/ReportDriver.cpp)
target_link_libraries(corvane_reports_testdriver PUBLIC corvane_reports)
target_include_directories(corvane_reports_testdriver PUBLIC ${PROJECT_SOURCE_DIR})

corvane_gtest(test_reports LABEL reports SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/TextLayersTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportFormatsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportParsersTest.cpp
  LINK corvane_reports_testdriver nlohmann_json::nlohmann_json)
target_compile_definitions(test_reports PRIVATE CORVANE_PYTHON3="${CORVANE_PYTHON3}")

corvane_benchmark(benchmark_reports SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReportBenchmark.cpp
  LINK corvane_reports_testdriver)

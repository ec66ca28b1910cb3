# The real program on a lossy or slow lab link, and with two MACs for one
# address (root; run by hand with the binary to measure, never by ctest).
if(TARGET ${CORVANE_PROGRAM})
  corvane_benchmark(bench_lossy_link SOURCES ${CMAKE_CURRENT_LIST_DIR}/LossyLinkBenchmark.cpp LINK corvane_core)
  if(TARGET bench_lossy_link)
    target_compile_definitions(bench_lossy_link PRIVATE CORVANE_PROGRAM_PATH="$<TARGET_FILE:${CORVANE_PROGRAM}>")
  endif()
endif()

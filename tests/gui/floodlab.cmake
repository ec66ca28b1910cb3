# The real program against a peer that floods the lab's link (root).
corvane_program_lab(test_flood_lab LABEL adapters-dhcp SOURCES ${CMAKE_CURRENT_LIST_DIR}/FloodLabTest.cpp)
# Its cases wait for scheduled scans a minute apart: about six minutes in all.
if(TEST test_flood_lab)
  set_tests_properties(test_flood_lab PROPERTIES TIMEOUT 600)
endif()

# Many DHCP clients joining at once, as the join cases above (root; run by hand
# with the binary to measure, never by ctest).
if(TARGET ${CORVANE_PROGRAM} AND CORVANE_BENCHMARKS)
  corvane_benchmark(bench_dhcp_burst SOURCES ${CMAKE_CURRENT_LIST_DIR}/DhcpBurstBenchmark.cpp LINK corvane_core)
  target_compile_definitions(bench_dhcp_burst PRIVATE CORVANE_PROGRAM_PATH="$<TARGET_FILE:${CORVANE_PROGRAM}>")
endif()

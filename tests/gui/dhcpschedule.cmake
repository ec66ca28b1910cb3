# The real program under forged DHCP sightings (root): full scans keep their schedule.
if(TARGET ${CORVANE_PROGRAM})
  corvane_gtest(test_dhcp_schedule_lab LABEL scan ROOT SOURCES ${CMAKE_CURRENT_LIST_DIR}/DhcpScheduleLabTest.cpp
    LINK corvane_core)
  target_compile_definitions(test_dhcp_schedule_lab PRIVATE CORVANE_PROGRAM_PATH="$<TARGET_FILE:${CORVANE_PROGRAM}>")
  add_dependencies(test_dhcp_schedule_lab ${CORVANE_PROGRAM})
endif()

# The real program under forged DHCP sightings (root): full scans keep their schedule.
corvane_program_lab(test_dhcp_schedule_lab LABEL scan SOURCES ${CMAKE_CURRENT_LIST_DIR}/DhcpScheduleLabTest.cpp)

# The real program against a peer that floods the lab's link (root).
corvane_program_lab(test_flood_lab LABEL adapters-dhcp SOURCES ${CMAKE_CURRENT_LIST_DIR}/FloodLabTest.cpp)
# Its cases wait for scheduled scans a minute apart: about six minutes in all.
if(TEST test_flood_lab)
  set_tests_properties(test_flood_lab PROPERTIES TIMEOUT 600)
endif()

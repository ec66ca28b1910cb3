# The real program against a peer that floods the lab's link (root).
corvane_program_lab(test_flood_lab LABEL adapters-dhcp SOURCES ${CMAKE_CURRENT_LIST_DIR}/FloodLabTest.cpp)

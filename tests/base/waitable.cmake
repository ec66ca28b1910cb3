corvane_gtest(test_base_waitable_thread LABEL adapters-dhcp SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/WaitableThreadTest.cpp LINK corvane_base)

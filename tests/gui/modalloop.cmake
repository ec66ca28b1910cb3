# Hand-overs and start-up steps that meet a modal window.
corvane_qtest(test_gui_modalloop LABEL gui SOURCES ${CMAKE_CURRENT_LIST_DIR}/ModalLoopTest.cpp)

# Runs a Qt Test program with every test function but those named in LEAVE_OUT,
# through EMULATOR when one is given (both comma-separated). A name that is not
# a test function of the program is an error, so that a renamed case is not
# silently run again or dropped.
#   cmake -DPROGRAM=<file> -DLEAVE_OUT=<f1,f2> [-DEMULATOR=<command,args>] -P RunQtTestWithout.cmake
cmake_minimum_required(VERSION 3.16)
string(REPLACE "," ";" emulator "${EMULATOR}")
string(REPLACE "," ";" leave_out "${LEAVE_OUT}")
execute_process(COMMAND ${emulator} ${PROGRAM} -functions OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} -functions: ${rc}")
endif()
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\\(\\)" found "${listing}")
list(TRANSFORM found REPLACE "\\(\\)$" "")
foreach(name IN LISTS leave_out)
  if(NOT name IN_LIST found)
    message(FATAL_ERROR "${PROGRAM} has no test function ${name}")
  endif()
endforeach()
set(run ${found})
list(REMOVE_ITEM run ${leave_out})
message("left out: ${leave_out}")
execute_process(COMMAND ${emulator} ${PROGRAM} ${run} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM}: ${rc}")
endif()

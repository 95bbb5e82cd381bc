# A crash under Wine must fail its test: with Wine's crash debugger on, the
# crashed program would end with 0. Passes only on the exit code of an access
# violation (0xC0000005, of which a Unix exit status keeps the low byte 5),
# so that a harness that failed for another reason does not pass for it.
#   cmake -DRUN_IN_WINE= -DHARNESS= -DPROGRAM= -P expect_crash.cmake
execute_process(COMMAND "${RUN_IN_WINE}" "${HARNESS}" "${PROGRAM}"
  RESULT_VARIABLE code OUTPUT_QUIET ERROR_QUIET)
if(NOT code EQUAL 5)
  message(FATAL_ERROR "expect_crash: ${PROGRAM} ended with ${code}, not 5 (an access violation)")
endif()
message(STATUS "expect_crash: the crash ended the program with 5")

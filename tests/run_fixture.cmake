# Runs kbeval on KB, writing OUT, and compares OUT with EXPECTED. EMULATOR,
# when given, is the command line (words separated by spaces) that runs a
# program built for another processor.
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
execute_process(COMMAND ${emulator} ${KBEVAL} ${KB} ${OUT}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit status ${rc}, stderr: ${err}")
endif()
if(NOT out STREQUAL "" OR NOT err STREQUAL "")
  message(FATAL_ERROR "unexpected output: stdout [${out}] stderr [${err}]")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${EXPECTED} RESULT_VARIABLE differ)
if(differ)
  execute_process(COMMAND diff -u --text ${EXPECTED} ${OUT} OUTPUT_VARIABLE d)
  message(FATAL_ERROR "result differs from ${EXPECTED}:\n${d}")
endif()

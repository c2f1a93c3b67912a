# Runs kbcheck --plan on one knowledge base from its own folder and compares
# standard output with the expected plan byte for byte; exit status 0 and
# nothing on standard error.
#   cmake -DKBCHECK=... -DDIR=... -DKB=NAME.kb -DEXPECTED=FILE -P run_plan.cmake
execute_process(COMMAND ${KBCHECK} --plan ${KB} WORKING_DIRECTORY ${DIR}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
file(READ ${EXPECTED} want)
if(NOT out STREQUAL want)
  message(FATAL_ERROR "plan of ${KB} differs.\n--- expected\n${want}--- got\n${out}")
endif()
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "${KB}: exit status ${rc} (expected 0), standard error: ${err}")
endif()

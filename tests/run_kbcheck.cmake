# Runs kbcheck on one knowledge base from its own folder (so the findings
# name it as given) and compares standard output with the expected findings
# byte for byte: exit status 1 with findings, 0 without (EXPECTED empty or
# not given means no finding at all). ARGS, a list, go before KB.
#   cmake -DKBCHECK=... -DDIR=... -DKB=NAME.kb [-DEXPECTED=FILE] [-DARGS=...] -P run_kbcheck.cmake
execute_process(COMMAND ${KBCHECK} ${ARGS} ${KB} WORKING_DIRECTORY ${DIR}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
set(want "")
if(EXPECTED)
  file(READ ${EXPECTED} want)
endif()
if(want STREQUAL "")
  set(want_rc 0)
else()
  set(want_rc 1)
endif()
if(NOT out STREQUAL want)
  message(FATAL_ERROR "findings of ${KB} differ.\n--- expected\n${want}--- got\n${out}")
endif()
if(NOT rc EQUAL want_rc OR NOT err STREQUAL "")
  message(FATAL_ERROR "${KB}: exit status ${rc} (expected ${want_rc}), standard error: ${err}")
endif()

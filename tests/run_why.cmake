# Runs kbcheck --why on one knowledge base from its own folder for every row
# of ROWS (one per line; a line "--derivations=N ROW" or "--depth=N ROW"
# passes the option too) and compares the transcript with EXPECTED byte for
# byte: per row a line "$ ROW", what kbcheck prints, and "exit N".
#   cmake -DKBCHECK=... -DDIR=... -DNAME=NAME -DROWS=FILE -DEXPECTED=FILE -P run_why.cmake
file(STRINGS ${ROWS} rows)
set(got "")
foreach(row IN LISTS rows)
  set(args --why ${row})
  if(row MATCHES "^(--[a-z]+=[0-9]+) (.*)$")
    set(args ${CMAKE_MATCH_1} --why ${CMAKE_MATCH_2})
  endif()
  execute_process(COMMAND ${KBCHECK} ${args} ${NAME}.kb WORKING_DIRECTORY ${DIR}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  string(APPEND got "$ ${row}\n${out}${err}exit ${rc}\n")
endforeach()
file(READ ${EXPECTED} want)
if(NOT got STREQUAL want)
  message(FATAL_ERROR "explanations of ${NAME}.kb differ.\n--- expected\n${want}--- got\n${got}")
endif()

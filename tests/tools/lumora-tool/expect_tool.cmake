# Runs lumora-tool once and checks its exit status and output together:
#   cmake -DTOOL=... [-DEMULATOR=...] -DARGS=a|b -DEXIT=0|nonzero
#         [-DMATCH=regex] [-DNOMATCH=regex|-] -P expect_tool.cmake
# (CTest's own properties check either the status or the output, not both.)
# ARGS is separated by "|": a ";" would not survive the test's command line.
string(REPLACE "|" ";" ARGS "${ARGS}")
execute_process(COMMAND ${EMULATOR} ${TOOL} ${ARGS}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(all "${out}${err}")
if(EXIT STREQUAL "nonzero")
  if(status EQUAL 0)
    message(FATAL_ERROR "expected a failure, got exit 0:\n${all}")
  endif()
elseif(NOT status EQUAL EXIT)
  message(FATAL_ERROR "expected exit ${EXIT}, got ${status}:\n${all}")
endif()
if(DEFINED MATCH AND NOT all MATCHES "${MATCH}")
  message(FATAL_ERROR "output does not match \"${MATCH}\":\n${all}")
endif()
if(DEFINED NOMATCH AND NOT NOMATCH STREQUAL "-" AND all MATCHES "${NOMATCH}")
  message(FATAL_ERROR "output matches \"${NOMATCH}\" but should not:\n${all}")
endif()

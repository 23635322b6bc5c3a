# Runs the answers program (through the cross build's emulator, if any) and compares what it
# prints with the reference answers, byte for byte.
#   cmake -DPROGRAM=<path> [-DEMULATOR=<list>] -DREFERENCE=<answers.txt> -DOUTPUT=<file>
#         -P compare.cmake
execute_process(COMMAND ${EMULATOR} "${PROGRAM}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} failed: ${rc}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUTPUT}" "${REFERENCE}"
                RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "the answers in ${OUTPUT} differ from ${REFERENCE}; "
                      "compare them with: diff ${REFERENCE} ${OUTPUT}")
endif()
message(STATUS "the answers match ${REFERENCE}")

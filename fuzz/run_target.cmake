# One fuzz target's CTest test: runs it for a bounded time, from the repository's root
# (the test's working directory), starting from the committed seeds.
#
#   cmake -DFUZZER=<executable> -DTARGET=<name> -DLOG=<file> -P run_target.cmake
#
# The seconds are read when the test runs, from VLAUTH_FUZZ_SECONDS (default 30), so that a
# run of any length needs no new configure. Inputs the fuzzer found interesting go to
# fuzz/corpus-work/<target>/ (kept between runs, not committed); an input that breaks a
# property or crashes goes to fuzz/artifacts/. The fuzzer's whole output goes to LOG, which
# scripts/fuzz.sh reads for its summary: CTest would keep only the start of it.
foreach(_var FUZZER TARGET LOG)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "run_target.cmake: ${_var} is not set")
  endif()
endforeach()

set(seconds 30)
if(DEFINED ENV{VLAUTH_FUZZ_SECONDS})
  set(seconds "$ENV{VLAUTH_FUZZ_SECONDS}")
endif()
if(NOT seconds MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "VLAUTH_FUZZ_SECONDS must be a whole number of seconds, not '${seconds}'")
endif()

file(MAKE_DIRECTORY "fuzz/corpus-work/${TARGET}" fuzz/artifacts)
execute_process(
  COMMAND "${FUZZER}" "fuzz/corpus-work/${TARGET}" "fuzz/corpus/${TARGET}" -dict=fuzz/vlauth.dict
          -max_total_time=${seconds} -max_len=8192 -timeout=10 -rss_limit_mb=2048
          "-artifact_prefix=fuzz/artifacts/${TARGET}-" -print_final_stats=1
  OUTPUT_FILE "${LOG}" ERROR_FILE "${LOG}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TARGET} failed (${result}) after at most ${seconds} s; its output: ${LOG}")
endif()
message(STATUS "${TARGET}: ${seconds} s, no failure; its output: ${LOG}")

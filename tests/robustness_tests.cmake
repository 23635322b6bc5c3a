# Robustness: every allocation failure, many threads, and the binary interface.

# The allocation-failure sweep. Its executable carries the fault-injecting heap, which
# replaces malloc and friends for the whole process, the library and yyjson included. Not
# under valgrind: valgrind replaces malloc and free in every object of the process, the
# executable's own definitions included, so the fault-injecting heap would never be called
# (the sweep would only skip itself). ASan and TSan forward to it and run it.
if(TARGET vlauth_static_for_tests)
  # Windows: the library linked statically, its calls of the heap wrapped at link time.
  vlauth_add_gtest(alloc_failure_test LIBRARY vlauth_static_for_tests NO_MEMCHECK
                   alloc_failure_test.cpp support/fault_alloc.cpp)
  target_link_options(alloc_failure_test PRIVATE
    -Wl,--wrap=malloc,--wrap=calloc,--wrap=realloc,--wrap=free)
else()
  vlauth_add_gtest(alloc_failure_test NO_MEMCHECK alloc_failure_test.cpp support/fault_alloc.cpp)
  target_link_libraries(alloc_failure_test PRIVATE ${CMAKE_DL_LIBS})
endif()
target_include_directories(alloc_failure_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
# The heap's forwarders run before a sanitizer's runtime has set itself up; they must not
# carry its instrumentation (the sanitizer still checks every block they hand out).
set_source_files_properties(support/fault_alloc.cpp PROPERTIES COMPILE_OPTIONS "-fno-sanitize=all")

# Results whose size a 32-bit size_t cannot hold.
vlauth_add_gtest(size_limits_test size_limits_test.cpp)

# Every export from many threads at once; the tsan preset runs it under ThreadSanitizer.
vlauth_add_gtest(thread_stress_test thread_stress_test.cpp)

# The binary interface: exactly the twelve exports (and the SONAME of a shared object),
# read from the built library.
if(NOT BUILD_SHARED_LIBS)
  set(_vlauth_abi_kind archive)
elseif(WIN32)
  set(_vlauth_abi_kind pe)
else()
  set(_vlauth_abi_kind elf)
endif()
add_test(NAME abi_exports_and_soname
         COMMAND ${CMAKE_COMMAND} -DKIND=${_vlauth_abi_kind} -DLIBRARY=$<TARGET_FILE:vlauth>
                 -DEXPORTS_FILE=${VLAUTH_EXPORTS_FILE}
                 -DNM=${CMAKE_NM} -DREADELF=${CMAKE_READELF} -DOBJDUMP=${CMAKE_OBJDUMP}
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/abi/check_exports.cmake)
set_tests_properties(abi_exports_and_soname PROPERTIES LABELS abi)

# The public header compiles as C99 and as C++17 with every warning fatal; building these
# two objects is the test.
add_library(header_c99 OBJECT abi/header_c99.c)
set_target_properties(header_c99 PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
add_library(header_cxx17 OBJECT abi/header_cxx17.cpp)
set_target_properties(header_cxx17 PROPERTIES CXX_STANDARD 17 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
foreach(_header_check header_c99 header_cxx17)
  target_link_libraries(${_header_check} PRIVATE vlauth::vlauth)
  target_compile_options(${_header_check} PRIVATE -Wall -Wextra -Wpedantic -Werror)
  vlauth_warnings(${_header_check})
endforeach()

# Windows only: threads made by Windows itself, and a host on another C runtime.
if(WIN32)
  vlauth_add_gtest(windows_threads_test windows/threads_test.cpp)
endif()
if(WIN32 AND BUILD_SHARED_LIBS AND CMAKE_C_COMPILER_ID STREQUAL "GNU")
  # MinGW-w64 links msvcrt.dll unless told otherwise: a specs file of the compiler's own,
  # with msvcr120 in its place, builds the host against the other runtime.
  execute_process(COMMAND ${CMAKE_C_COMPILER} -dumpspecs OUTPUT_VARIABLE _vlauth_specs
                  RESULT_VARIABLE _vlauth_specs_rc)
  if(_vlauth_specs_rc EQUAL 0 AND _vlauth_specs MATCHES "-lmsvcrt")
    string(REPLACE "-lmsvcrt" "-lmsvcr120" _vlauth_specs "${_vlauth_specs}")
    file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/msvcr120.specs" "${_vlauth_specs}")
    add_executable(other_crt_host windows/other_crt_host.c)
    target_link_libraries(other_crt_host PRIVATE vlauth::vlauth)
    target_link_options(other_crt_host PRIVATE "-specs=${CMAKE_CURRENT_BINARY_DIR}/msvcr120.specs")
    vlauth_warnings(other_crt_host)
    add_test(NAME windows_other_crt_host COMMAND other_crt_host)
    set_tests_properties(windows_other_crt_host PROPERTIES LABELS windows)
  endif()
endif()

# The same answers on every target: every export over the cases of vectors/answers.json,
# the answers of the x86-64 build (the Node package's tests read the same file). Run through
# the cross build's emulator like any test; under Wine the Unix path reads through drive Z:.
add_executable(vectors_check vectors/vectors_check.cpp)
target_link_libraries(vectors_check PRIVATE vlauth::vlauth yyjson::yyjson)
vlauth_warnings(vectors_check)
add_test(NAME vectors COMMAND vectors_check ${CMAKE_CURRENT_SOURCE_DIR}/vectors/answers.json)
set_tests_properties(vectors PROPERTIES LABELS "vectors;memcheck")
# After an intended change of behaviour: the file written anew with this build's answers
# (`cmake --build --preset dev --target vectors_write`), to be reviewed with git diff.
add_custom_target(vectors_write
  COMMAND vectors_check --write ${CMAKE_CURRENT_SOURCE_DIR}/vectors/answers.json
  VERBATIM USES_TERMINAL)

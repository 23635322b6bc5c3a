# Checks the library's binary interface: it exports exactly the twelve functions of the
# public header, and nothing else of the library's or yyjson's is visible.
#   cmake -DKIND=<elf|archive|pe> -DLIBRARY=<path> -DNM=<nm> -DREADELF=<readelf>
#         -DOBJDUMP=<objdump> -P check_exports.cmake
#   elf      a shared object: its dynamic symbols, and the SONAME of ABI version 1;
#   archive  a static archive: its global definitions;
#   pe       a Windows DLL: its export table (names undecorated), and that it imports
#            nothing but Windows system DLLs and the C runtime.
set(expected
  vlauth_abi_version vlauth_build_cookie_value vlauth_build_login_request_json
  vlauth_build_web_login_url vlauth_extract_token vlauth_free vlauth_is_valid_guid
  vlauth_last_error vlauth_parse_jwt_claims_json vlauth_selftest
  vlauth_session_policy_json vlauth_version)
set(expected_soname libostrevo-velunar-auth-session.so.1)
if(NOT KIND)
  set(KIND elf)
endif()

function(run out)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(exported)
if(KIND STREQUAL "pe")
  run(dump "${OBJDUMP}" -p "${LIBRARY}")
  string(REPLACE "\n" ";" lines "${dump}")
  set(imports)
  foreach(line IN LISTS lines)
    # The export table's name lines: "\t[   0] vlauth_abi_version".
    if(line MATCHES "^\t\\[ *[0-9]+\\] ([^ ]+)$")
      list(APPEND exported "${CMAKE_MATCH_1}")
    endif()
    if(line MATCHES "^\tDLL Name: (.+)$")
      string(TOLOWER "${CMAKE_MATCH_1}" dll)
      list(APPEND imports "${dll}")
    endif()
  endforeach()
  # The C runtime and the system's own DLLs; no libgcc, libstdc++ or winpthread DLL.
  foreach(dll IN LISTS imports)
    if(NOT dll MATCHES "^(kernel32|msvcrt|ucrtbase|api-ms-win-crt-.*|advapi32|ntdll|user32)\\.dll$")
      message(SEND_ERROR "the DLL imports ${dll}, which is not a Windows system DLL")
    endif()
  endforeach()
  message(STATUS "imports: ${imports}")
elseif(KIND STREQUAL "archive")
  run(nm_out "${NM}" -g --defined-only "${LIBRARY}")
  string(REPLACE "\n" ";" lines "${nm_out}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) (.+)$")
      list(APPEND exported "${CMAKE_MATCH_2}")
      if(NOT CMAKE_MATCH_1 STREQUAL "T")
        message(SEND_ERROR "${CMAKE_MATCH_2} is global with type ${CMAKE_MATCH_1}, not a function")
      endif()
    endif()
  endforeach()
else()
  run(nm_out "${NM}" -D --defined-only "${LIBRARY}")
  string(REPLACE "\n" ";" lines "${nm_out}")
  foreach(line IN LISTS lines)
    # "<address> <type> <name>[@@<version>]"; type A is a version node, not a symbol.
    if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) ([^@ ]+)")
      if(NOT CMAKE_MATCH_1 STREQUAL "A")
        list(APPEND exported "${CMAKE_MATCH_2}")
        if(NOT CMAKE_MATCH_1 STREQUAL "T")
          message(SEND_ERROR "${CMAKE_MATCH_2} is exported with type ${CMAKE_MATCH_1}, not as a function")
        endif()
      endif()
    endif()
  endforeach()
endif()

list(SORT exported)
if(NOT exported STREQUAL expected)
  set(extra ${exported})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  list(REMOVE_ITEM missing ${exported})
  message(FATAL_ERROR "exported symbols differ: extra [${extra}] missing [${missing}]")
endif()
list(LENGTH exported count)

if(KIND STREQUAL "elf")
  run(dyn "${READELF}" -d "${LIBRARY}")
  if(NOT dyn MATCHES "Library soname: \\[([^]]*)\\]")
    message(FATAL_ERROR "no SONAME in ${LIBRARY}")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL expected_soname)
    message(FATAL_ERROR "SONAME is ${CMAKE_MATCH_1}, expected ${expected_soname}")
  endif()
  message(STATUS "${count} exports, SONAME ${expected_soname}")
else()
  message(STATUS "${count} exports")
endif()

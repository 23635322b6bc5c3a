# The C++ API over the C functions, and the vlauth command run as a user runs it.
vlauth_add_gtest(cpp_api_test cpp_api_test.cpp)
target_include_directories(cpp_api_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

if(TARGET vlauth_cli)
  # The report inspect prints, its time texts and fault finder are linked in as well, to be
  # held against the library itself; the refusals inspect explains are a table shared with the
  # inspector page.
  vlauth_add_gtest(tool_test tool_test.cpp)
  target_include_directories(tool_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(tool_test PRIVATE vlauth_inspect_report yyjson::yyjson)
  # A cross build runs the tool the way CTest runs the tests: through the emulator.
  set(_vlauth_launcher "")
  if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " _vlauth_launcher)
  endif()
  target_compile_definitions(tool_test PRIVATE VLAUTH_TOOL="$<TARGET_FILE:vlauth_cli>"
                                               VLAUTH_TOOL_LAUNCHER="${_vlauth_launcher}"
                                               VLAUTH_TOKEN_FAULTS="${CMAKE_CURRENT_SOURCE_DIR}/tool/token_faults.json")
  add_dependencies(tool_test vlauth_cli)
endif()

# The manual page renders without a warning, and the bash completion offers the tool's own
# commands and options (compared with its --help); on the build machine only.
if(TARGET vlauth_cli AND NOT CMAKE_CROSSCOMPILING AND NOT WIN32)
  find_program(VLAUTH_GROFF groff)
  if(VLAUTH_GROFF)
    add_test(NAME manual_page_test
      COMMAND "${CMAKE_COMMAND}" -DGROFF=${VLAUTH_GROFF}
              -DPAGE=${PROJECT_SOURCE_DIR}/tools/vlauth.1
              -P "${CMAKE_CURRENT_SOURCE_DIR}/tool/manual_page_test.cmake")
  endif()
  find_program(VLAUTH_BASH bash)
  if(VLAUTH_BASH)
    add_test(NAME completion_test
      COMMAND "${VLAUTH_BASH}" "${CMAKE_CURRENT_SOURCE_DIR}/tool/completion_test.sh"
              "${PROJECT_SOURCE_DIR}/tools/vlauth.bash-completion" "$<TARGET_FILE:vlauth_cli>")
  endif()
endif()

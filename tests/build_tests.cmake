# The build as a builder meets it.

# Configuring with yyjson compiled from source on a machine that cannot reach the pinned
# archive fails at once, with one message that names the two other ways: a local copy of
# the sources, or Debian's package. Run without network in a namespace of its own; skipped
# where this user may not make one.
if(NOT CMAKE_CROSSCOMPILING AND CMAKE_HOST_UNIX)
  find_program(VLAUTH_UNSHARE unshare)
  if(VLAUTH_UNSHARE)
    set(_vlauth_offline_build "${CMAKE_CURRENT_BINARY_DIR}/yyjson-unreachable")
    add_test(NAME yyjson_download_unreachable
      COMMAND sh -c "rm -rf \"$1\" && exec \"$2\" -n \"$3\" -E env --unset=VLAUTH_YYJSON_SOURCE_DIR \"$3\" -S \"$4\" -B \"$1\" -DVLAUTH_YYJSON_FROM_SOURCE=ON -DVLAUTH_BUILD_TESTS=OFF -DVLAUTH_BUILD_TOOLS=OFF"
        sh "${_vlauth_offline_build}" "${VLAUTH_UNSHARE}" "${CMAKE_COMMAND}" "${PROJECT_SOURCE_DIR}")
    set_tests_properties(yyjson_download_unreachable PROPERTIES
      PASS_REGULAR_EXPRESSION "could not be downloaded from.*VLAUTH_YYJSON_SOURCE_DIR=<dir>.*libyyjson-dev"
      SKIP_REGULAR_EXPRESSION "unshare failed"
      TIMEOUT 60
      LABELS build)
  endif()
endif()

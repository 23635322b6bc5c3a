# Run by cpack before it builds the packages (CPACK_PROJECT_CONFIG_FILE): the runtime
# package's Depends, from dpkg-shlibdeps with libyyjson0 left out, and yyjson's floor as
# this library needs it. Without this, the package would list libyyjson0 twice: the floor
# that yyjson's symbols file gives (0.9) and 0.12.
if(NOT CPACK_GENERATOR STREQUAL "DEB" OR NOT CPACK_VLAUTH_RUNTIME_LIBRARY)
  return()
endif()
# dpkg-shlibdeps wants a debian/control file in its working directory.
file(MAKE_DIRECTORY "${CPACK_VLAUTH_WORK_DIR}/debian")
file(TOUCH "${CPACK_VLAUTH_WORK_DIR}/debian/control")
execute_process(
  COMMAND dpkg-shlibdeps -O -xlibyyjson0 "${CPACK_VLAUTH_RUNTIME_LIBRARY}"
  WORKING_DIRECTORY "${CPACK_VLAUTH_WORK_DIR}"
  OUTPUT_VARIABLE _vlauth_shlibdeps
  ERROR_VARIABLE _vlauth_shlibdeps_error
  RESULT_VARIABLE _vlauth_shlibdeps_status
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT _vlauth_shlibdeps_status EQUAL 0 OR NOT _vlauth_shlibdeps MATCHES "^shlibs:Depends=(.+)$")
  message(FATAL_ERROR "dpkg-shlibdeps failed on ${CPACK_VLAUTH_RUNTIME_LIBRARY}: "
                      "${_vlauth_shlibdeps_error}${_vlauth_shlibdeps}")
endif()
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "${CMAKE_MATCH_1}, ${CPACK_VLAUTH_RUNTIME_YYJSON}")

# yyjson 0.12 or newer, one of two ways:
#
#   - from its installed CMake package (the default; Debian's libyyjson-dev, which
#     `bash scripts/setup.sh` installs). The library links it as a shared library.
#   - compiled from source (VLAUTH_YYJSON_FROM_SOURCE=ON) into the library itself, so that
#     the shared object, the DLL or the static archive stands alone; none of yyjson's
#     symbols is exported. Cross builds (Windows, other CPUs, WebAssembly) use it.
#
# The sources compiled are yyjson's 0.12.0 release archive, pinned below by its SHA-256 (the
# one place where the version, the archive and its checksum are written; scripts/lib.sh reads
# these three lines for the release's SBOM), downloaded at configure time. On a machine
# without network, name a copy of that release's sources: -DVLAUTH_YYJSON_SOURCE_DIR=<dir>
# (or the environment variable of that name, or CMake's own -DFETCHCONTENT_SOURCE_DIR_YYJSON).
# Nothing else is looked for.
#
# Either way the target yyjson::yyjson gives the project's other programs (the tool, the
# tests, the benchmarks) yyjson's header and functions.
option(VLAUTH_YYJSON_FROM_SOURCE "Compile yyjson 0.12.0 from source into the library" OFF)
set(VLAUTH_YYJSON_PINNED_VERSION 0.12.0)
set(VLAUTH_YYJSON_ARCHIVE_URL "https://github.com/ibireme/yyjson/archive/refs/tags/${VLAUTH_YYJSON_PINNED_VERSION}.tar.gz")
set(VLAUTH_YYJSON_ARCHIVE_SHA256 b16246f617b2a136c78d73e5e2647c6f1de1313e46678062985bdcf1f40bb75d)
set(VLAUTH_YYJSON_SOURCE_DIR "$ENV{VLAUTH_YYJSON_SOURCE_DIR}" CACHE PATH
    "A copy of yyjson ${VLAUTH_YYJSON_PINNED_VERSION}'s sources, used instead of the download")

if(VLAUTH_YYJSON_FROM_SOURCE)
  include(FetchContent)
  if(VLAUTH_YYJSON_SOURCE_DIR AND NOT FETCHCONTENT_SOURCE_DIR_YYJSON)
    get_filename_component(_yyjson_dir "${VLAUTH_YYJSON_SOURCE_DIR}" ABSOLUTE)
    if(NOT EXISTS "${_yyjson_dir}/src/yyjson.c")
      message(FATAL_ERROR "VLAUTH_YYJSON_SOURCE_DIR: no src/yyjson.c under ${_yyjson_dir}")
    endif()
    set(FETCHCONTENT_SOURCE_DIR_YYJSON "${_yyjson_dir}")
  endif()
  if(NOT FETCHCONTENT_SOURCE_DIR_YYJSON)
    # The archive is downloaded here, once, rather than by FetchContent, whose download
    # tries five times with a pause between tries: an unreachable server would hold the
    # configure for minutes before saying anything.
    set(_yyjson_archive "${CMAKE_BINARY_DIR}/_deps/yyjson-${VLAUTH_YYJSON_PINNED_VERSION}.tar.gz")
    set(_yyjson_archive_hash "")
    if(EXISTS "${_yyjson_archive}")
      file(SHA256 "${_yyjson_archive}" _yyjson_archive_hash)
    endif()
    if(NOT _yyjson_archive_hash STREQUAL VLAUTH_YYJSON_ARCHIVE_SHA256)
      message(STATUS "Downloading yyjson ${VLAUTH_YYJSON_PINNED_VERSION}: ${VLAUTH_YYJSON_ARCHIVE_URL}")
      file(DOWNLOAD "${VLAUTH_YYJSON_ARCHIVE_URL}" "${_yyjson_archive}.part"
        STATUS _yyjson_status INACTIVITY_TIMEOUT 30 TIMEOUT 300)
      list(GET _yyjson_status 0 _yyjson_code)
      list(GET _yyjson_status 1 _yyjson_error)
      if(_yyjson_code EQUAL 0)
        file(SHA256 "${_yyjson_archive}.part" _yyjson_archive_hash)
        if(NOT _yyjson_archive_hash STREQUAL VLAUTH_YYJSON_ARCHIVE_SHA256)
          set(_yyjson_error "its SHA-256 is ${_yyjson_archive_hash}, not the pinned ${VLAUTH_YYJSON_ARCHIVE_SHA256}")
          set(_yyjson_code 1)
        endif()
      endif()
      if(NOT _yyjson_code EQUAL 0)
        file(REMOVE "${_yyjson_archive}.part")
        message(FATAL_ERROR
          "yyjson ${VLAUTH_YYJSON_PINNED_VERSION}'s release archive could not be downloaded from "
          "${VLAUTH_YYJSON_ARCHIVE_URL}: ${_yyjson_error}. Without it, either name a copy of that "
          "release's sources with VLAUTH_YYJSON_SOURCE_DIR=<dir> (an environment variable, or "
          "-DVLAUTH_YYJSON_SOURCE_DIR=<dir>), or link Debian's yyjson instead: install the "
          "libyyjson-dev package and configure without -DVLAUTH_YYJSON_FROM_SOURCE=ON.")
      endif()
      file(RENAME "${_yyjson_archive}.part" "${_yyjson_archive}")
    endif()
    set(VLAUTH_YYJSON_ARCHIVE "${_yyjson_archive}")
  else()
    set(VLAUTH_YYJSON_ARCHIVE "${VLAUTH_YYJSON_ARCHIVE_URL}")
  endif()
  FetchContent_Declare(yyjson
    URL "${VLAUTH_YYJSON_ARCHIVE}"
    URL_HASH "SHA256=${VLAUTH_YYJSON_ARCHIVE_SHA256}"
    DOWNLOAD_EXTRACT_TIMESTAMP FALSE
    # Only the sources are wanted: no subdirectory has a CMakeLists.txt of that name, so
    # yyjson's own build (its targets and install rules) stays out of this one.
    SOURCE_SUBDIR vlauth-none)
  FetchContent_MakeAvailable(yyjson)
  if(VLAUTH_REPRODUCIBLE)
    # The same name in the binaries whether the sources were downloaded or named.
    add_compile_options(
      "-ffile-prefix-map=${yyjson_SOURCE_DIR}=yyjson-${VLAUTH_YYJSON_PINNED_VERSION}")
  endif()
  set(VLAUTH_YYJSON_HEADER "${yyjson_SOURCE_DIR}/src/yyjson.h")
  if(NOT EXISTS "${VLAUTH_YYJSON_HEADER}")
    message(FATAL_ERROR "no src/yyjson.h under ${yyjson_SOURCE_DIR}")
  endif()

  # The objects that go into the library. yyjson_api is left empty so that its functions
  # take the library's hidden visibility (and no dllexport) instead of being exported.
  add_library(vlauth_yyjson_objects OBJECT "${yyjson_SOURCE_DIR}/src/yyjson.c")
  target_include_directories(vlauth_yyjson_objects SYSTEM PUBLIC
    "$<BUILD_INTERFACE:${yyjson_SOURCE_DIR}/src>")
  target_compile_definitions(vlauth_yyjson_objects PUBLIC yyjson_api=)
  set_target_properties(vlauth_yyjson_objects PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden)

  # yyjson for the other programs of this build (the tool, tests and benchmarks): a copy
  # of their own, since the library keeps its yyjson to itself.
  add_library(vlauth_yyjson_for_programs STATIC $<TARGET_OBJECTS:vlauth_yyjson_objects>)
  target_include_directories(vlauth_yyjson_for_programs SYSTEM INTERFACE
    "$<BUILD_INTERFACE:${yyjson_SOURCE_DIR}/src>")
  target_compile_definitions(vlauth_yyjson_for_programs INTERFACE yyjson_api=)
  add_library(yyjson::yyjson ALIAS vlauth_yyjson_for_programs)
else()
  find_package(yyjson CONFIG QUIET)
  if(NOT yyjson_FOUND)
    message(FATAL_ERROR
      "yyjson 0.12 or newer is not installed. Either install it from Debian packages with "
      "`bash scripts/setup.sh` (as root), or compile it into the library: configure with "
      "-DVLAUTH_YYJSON_FROM_SOURCE=ON (add -DVLAUTH_YYJSON_SOURCE_DIR=<dir> for a "
      "local copy of yyjson 0.12.0's sources, without the network).")
  endif()
  get_target_property(_yyjson_inc yyjson::yyjson INTERFACE_INCLUDE_DIRECTORIES)
  find_file(VLAUTH_YYJSON_HEADER yyjson.h HINTS ${_yyjson_inc} NO_CACHE)
  if(NOT VLAUTH_YYJSON_HEADER)
    message(FATAL_ERROR "yyjson.h not found; run scripts/setup.sh, or configure with "
                        "-DVLAUTH_YYJSON_FROM_SOURCE=ON")
  endif()
endif()

# Debian's package has no version file, so the version is read from the header's macros.
file(STRINGS "${VLAUTH_YYJSON_HEADER}" _yyjson_hex REGEX "^#define[ \t]+YYJSON_VERSION_HEX[ \t]+0x[0-9A-Fa-f]+")
string(REGEX MATCH "0x[0-9A-Fa-f]+" _yyjson_hex "${_yyjson_hex}")
if(NOT _yyjson_hex)
  message(FATAL_ERROR "cannot read YYJSON_VERSION_HEX from ${VLAUTH_YYJSON_HEADER}")
endif()
math(EXPR _yyjson_major "(${_yyjson_hex} >> 16) & 255")
math(EXPR _yyjson_minor "(${_yyjson_hex} >> 8) & 255")
math(EXPR _yyjson_patch "${_yyjson_hex} & 255")
set(VLAUTH_YYJSON_VERSION "${_yyjson_major}.${_yyjson_minor}.${_yyjson_patch}")
if(VLAUTH_YYJSON_VERSION VERSION_LESS 0.12.0)
  message(FATAL_ERROR "yyjson ${VLAUTH_YYJSON_VERSION} found in ${VLAUTH_YYJSON_HEADER}; "
                      "0.12.0 or newer is required (run scripts/setup.sh)")
endif()
message(STATUS "yyjson ${VLAUTH_YYJSON_VERSION}: ${VLAUTH_YYJSON_HEADER}")

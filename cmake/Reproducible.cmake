# VLAUTH_REPRODUCIBLE=ON: binaries that do not depend on where or when they were built, so
# that the same commit gives the same bytes on any machine (scripts/release.sh).
#   - the source, build and yyjson directories are mapped to fixed names in everything the
#     compiler writes down (__FILE__, debug information);
#   - a PE file (the DLL, the executables) gets no link-time timestamp;
#   - programs are linked with their installed RPATH at once: rewriting a build tree's
#     RPATH at install time leaves the length of that path in the string table.
# Archives are already deterministic: binutils' ar writes zero times and owners by default.
option(VLAUTH_REPRODUCIBLE "Map build paths out of the binaries and leave out link timestamps" OFF)

if(VLAUTH_REPRODUCIBLE)
  if(MSVC)
    message(FATAL_ERROR "VLAUTH_REPRODUCIBLE is implemented for GCC and clang only")
  endif()
  # When several maps match a path, the compiler takes the last one given: the build tree
  # (often inside the source tree) comes after the source tree.
  add_compile_options(
    "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=${PROJECT_NAME}-${PROJECT_VERSION}"
    "-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")
  # yyjson's sources, wherever they lie, are mapped by cmake/YyjsonDependency.cmake.
  set(CMAKE_BUILD_WITH_INSTALL_RPATH ON)
  if(WIN32)
    add_link_options(-Wl,--no-insert-timestamp)
  endif()
endif()

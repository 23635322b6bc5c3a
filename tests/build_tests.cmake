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

# Every file that says the project's version says project()'s (scripts/version.sh check).
find_program(VLAUTH_BASH bash)
if(VLAUTH_BASH AND CMAKE_HOST_UNIX)
  add_test(NAME version_agrees
    COMMAND "${VLAUTH_BASH}" "${PROJECT_SOURCE_DIR}/scripts/version.sh" check)
  set_tests_properties(version_agrees PROPERTIES LABELS build TIMEOUT 60)
endif()

# Every file made from the data model (src/documents.json) is what it gives today: the C
# table, the bindings' declarations and readers (`make schema` writes them again).
find_program(VLAUTH_NODE node)
if(VLAUTH_NODE AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME schema_is_current
    COMMAND "${VLAUTH_NODE}" "${PROJECT_SOURCE_DIR}/scripts/schema.mjs" --check)
  set_tests_properties(schema_is_current PROPERTIES LABELS build TIMEOUT 60)
endif()

# The README's Commands table is the index's own list (`make list`): the same tasks, with the
# same words, in the same order.
find_program(VLAUTH_MAKE make)
if(VLAUTH_BASH AND VLAUTH_MAKE AND CMAKE_HOST_UNIX)
  add_test(NAME readme_lists_the_index
    COMMAND "${VLAUTH_BASH}" -c [[diff -u --label "make list" --label README.md \
      <(env -u MAKEFLAGS -u MAKELEVEL "$1" -s -C "$2" list |
        sed -E 's/^  make ([a-z0-9-]+) +(.*)$/| `make \1` | \2 |/') \
      <(grep '^| `make ' "$2/README.md")]] bash "${VLAUTH_MAKE}" "${PROJECT_SOURCE_DIR}")
  set_tests_properties(readme_lists_the_index PROPERTIES LABELS build TIMEOUT 60)
endif()

# Installation and packages: the library with its SONAME links, both headers, the tool with
# its manual page and bash completion, and the licenses; a CMake package (imported target
# vlauth::vlauth, with a version file); a pkg-config file; and CPack's Debian packages:
#   libostrevo-velunar-auth-session1      the shared library           (component runtime)
#   libostrevo-velunar-auth-session-dev   headers, CMake and pkg-config (component devel)
#   ostrevo-velunar-auth-session-tools    the vlauth command            (component tools)
#
# A shared and a static build may be installed into the same prefix (the release archives
# hold both): each installs its own targets file and pkg-config file beside the common ones.
include(CMakePackageConfigHelpers)

set(VLAUTH_CMAKE_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/${PROJECT_NAME}")
if(BUILD_SHARED_LIBS)
  set(VLAUTH_LIBRARY_KIND shared)
else()
  set(VLAUTH_LIBRARY_KIND static)
  # In the package the archive is vlauth::vlauth_static; vlauth::vlauth names it too when
  # no shared library is installed beside it.
  set_target_properties(vlauth PROPERTIES EXPORT_NAME vlauth_static)
endif()

install(TARGETS vlauth EXPORT vlauth-targets
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT runtime NAMELINK_COMPONENT devel
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT devel
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT runtime)
if(BUILD_SHARED_LIBS AND MINGW)
  # The DLL's module-definition file and, when it was made, Microsoft's import library.
  install(FILES "$<TARGET_FILE_DIR:vlauth>/ostrevo-velunar-auth-session.def"
    DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT devel)
  if(VLAUTH_LLVM_DLLTOOL)
    install(FILES "$<TARGET_FILE_DIR:vlauth>/ostrevo-velunar-auth-session.lib"
      DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT devel)
  endif()
endif()
install(FILES "${PROJECT_SOURCE_DIR}/include/vlauth.h" "${PROJECT_SOURCE_DIR}/include/vlauth.hpp"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}" COMPONENT devel)
if(TARGET vlauth_cli)
  install(TARGETS vlauth_cli RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT tools)
  if(NOT WIN32)
    install(FILES "${PROJECT_SOURCE_DIR}/tools/vlauth.1"
      DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT tools)
    # Where bash-completion looks for a command's completion when it is first completed.
    install(FILES "${PROJECT_SOURCE_DIR}/tools/vlauth.bash-completion"
      DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions"
      RENAME vlauth COMPONENT tools)
  endif()
endif()

# ---- Licenses: the project's, and yyjson's wherever yyjson is compiled in -------------------
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE"
  DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT runtime)
if(VLAUTH_YYJSON_FROM_SOURCE)
  install(FILES "${yyjson_SOURCE_DIR}/LICENSE"
    DESTINATION "${CMAKE_INSTALL_DOCDIR}" RENAME LICENSE.yyjson COMPONENT runtime)
endif()

# ---- CMake package: find_package(ostrevo-velunar-auth-session CONFIG) -> vlauth::vlauth ----
# The same target name as inside this build, so a host can switch between add_subdirectory()
# and the installed package without touching its target_link_libraries().
install(EXPORT vlauth-targets NAMESPACE vlauth::
  FILE "${PROJECT_NAME}-${VLAUTH_LIBRARY_KIND}-targets.cmake"
  DESTINATION "${VLAUTH_CMAKE_INSTALL_DIR}" COMPONENT devel)
# A static archive built against an installed yyjson needs it at its consumer's link; a
# shared library, or a library with yyjson compiled in, does not.
if(NOT BUILD_SHARED_LIBS AND NOT VLAUTH_YYJSON_FROM_SOURCE)
  file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/${PROJECT_NAME}-static-dependencies.cmake"
    CONTENT "# The static archive was built against an installed yyjson, which its hosts link too.
include(CMakeFindDependencyMacro)
find_dependency(yyjson CONFIG)
")
  install(FILES "${PROJECT_BINARY_DIR}/${PROJECT_NAME}-static-dependencies.cmake"
    DESTINATION "${VLAUTH_CMAKE_INSTALL_DIR}" COMPONENT devel)
endif()
# The same file from a shared and a static build: it loads whichever targets are installed.
configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/package-config.cmake.in"
  "${PROJECT_BINARY_DIR}/${PROJECT_NAME}-config.cmake"
  INSTALL_DESTINATION "${VLAUTH_CMAKE_INSTALL_DIR}")
# Hosts built against 1.x keep working with every later 1.x: the major version is the ABI.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/${PROJECT_NAME}-config-version.cmake"
  VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/${PROJECT_NAME}-config.cmake"
              "${PROJECT_BINARY_DIR}/${PROJECT_NAME}-config-version.cmake"
  DESTINATION "${VLAUTH_CMAKE_INSTALL_DIR}" COMPONENT devel)

# ---- pkg-config: relocatable, the prefix found from the .pc file's own place ---------------
set(VLAUTH_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
set(VLAUTH_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(VLAUTH_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(VLAUTH_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(VLAUTH_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH _vlauth_pc_up "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
  string(REGEX REPLACE "/$" "" _vlauth_pc_up "${_vlauth_pc_up}")
  set(VLAUTH_PC_PREFIX "\${pcfiledir}/${_vlauth_pc_up}")
  set(VLAUTH_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(VLAUTH_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
# yyjson for a consumer's static link (pkg-config --static), unless it is compiled in.
if(VLAUTH_YYJSON_FROM_SOURCE)
  set(VLAUTH_PC_REQUIRES_PRIVATE "")
else()
  set(VLAUTH_PC_REQUIRES_PRIVATE "yyjson >= 0.12.0")
endif()
# The static archive's own needs beyond the C library: none on ELF systems; the thread
# runtime on MinGW, where thread-local storage is emulated through it.
set(VLAUTH_PC_LIBS_PRIVATE "")
if(NOT BUILD_SHARED_LIBS AND MINGW)
  set(VLAUTH_PC_LIBS_PRIVATE "-lpthread")
endif()
set(VLAUTH_PC_CFLAGS "")
if(NOT BUILD_SHARED_LIBS)
  set(VLAUTH_PC_CFLAGS " -DVLAUTH_STATIC")
endif()
set(VLAUTH_PC_NAME "${PROJECT_NAME}")
set(VLAUTH_PC_LIBS "-l${PROJECT_NAME}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/package.pc.in" "${PROJECT_BINARY_DIR}/${PROJECT_NAME}.pc"
  @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/${PROJECT_NAME}.pc"
  DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig" COMPONENT devel)
# A static build also installs ostrevo-velunar-auth-session-static.pc, which names the archive
# itself: beside a shared library, -l would take the shared one.
if(NOT BUILD_SHARED_LIBS)
  set(VLAUTH_PC_NAME "${PROJECT_NAME}-static")
  set(VLAUTH_PC_LIBS "-l:${CMAKE_STATIC_LIBRARY_PREFIX}${PROJECT_NAME}${CMAKE_STATIC_LIBRARY_SUFFIX}")
  configure_file("${CMAKE_CURRENT_LIST_DIR}/package.pc.in"
    "${PROJECT_BINARY_DIR}/${PROJECT_NAME}-static.pc" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/${PROJECT_NAME}-static.pc"
    DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig" COMPONENT devel)
endif()

# ---- Debian packages -------------------------------------------------------------------------
set(VLAUTH_DEB_RUNTIME "libostrevo-velunar-auth-session${VLAUTH_ABI_VERSION}")

set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_VENDOR "Ostrevo Velunar")
set(CPACK_PACKAGE_CONTACT "Ostrevo Velunar developers <dev@ostrevo.example>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL runtime devel tools)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# Dependencies on shared libraries come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A shlibs file in the library's package, so that packages of hosts get their dependency on
# it from dpkg-shlibdeps in turn.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The tool links the library of this build, which no installed package owns yet; its
# dependency on the runtime package is stated through the components instead.
get_target_property(_vlauth_lib_dir vlauth LIBRARY_OUTPUT_DIRECTORY)
if(NOT _vlauth_lib_dir)
  get_target_property(_vlauth_lib_dir vlauth BINARY_DIR)
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${_vlauth_lib_dir}")

set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "Sign-in session library of the streaming client: shared library")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME "${VLAUTH_DEB_RUNTIME}")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
if(NOT VLAUTH_YYJSON_FROM_SOURCE AND BUILD_SHARED_LIBS)
  # yyjson's symbols file dates the functions used here to 0.9, but the library is built and
  # tested against 0.12: at packaging time cmake/DebianRuntimeDepends.cmake runs
  # dpkg-shlibdeps itself with libyyjson0 left out, and states 0.12 as the floor instead.
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_VLAUTH_RUNTIME_LIBRARY
    "${_vlauth_lib_dir}/${CMAKE_SHARED_LIBRARY_PREFIX}${PROJECT_NAME}${CMAKE_SHARED_LIBRARY_SUFFIX}.${PROJECT_VERSION}")
  set(CPACK_VLAUTH_RUNTIME_YYJSON "libyyjson0 (>= 0.12.0)")
  set(CPACK_VLAUTH_WORK_DIR "${PROJECT_BINARY_DIR}/debian-runtime-depends")
  set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/DebianRuntimeDepends.cmake")
  set(VLAUTH_DEB_DEV_YYJSON "libyyjson-dev (>= 0.12.0)")
else()
  set(VLAUTH_DEB_DEV_YYJSON "")
endif()

set(CPACK_COMPONENT_DEVEL_DESCRIPTION
  "Sign-in session library of the streaming client: C and C++ headers, CMake and pkg-config files")
set(CPACK_COMPONENT_DEVEL_DEPENDS runtime)
set(CPACK_DEBIAN_DEVEL_PACKAGE_NAME "libostrevo-velunar-auth-session-dev")
set(CPACK_DEBIAN_DEVEL_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVEL_PACKAGE_DEPENDS "${VLAUTH_DEB_DEV_YYJSON}")
set(CPACK_DEBIAN_DEVEL_PACKAGE_SHLIBDEPS OFF)

set(CPACK_COMPONENT_TOOLS_DESCRIPTION
  "Sign-in session library of the streaming client: the vlauth command")
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME "ostrevo-velunar-auth-session-tools")
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)

include(CPack)

# Shared part of the Linux cross toolchains: Debian's cross compiler for the triplet the
# including file names, its sysroot under /usr/<triplet>, and as CTest's emulator, so that
# the test suite runs on the build machine, either qemu-user (VLAUTH_CROSS_QEMU) or the
# target's own dynamic loader (VLAUTH_CROSS_LOADER) for a CPU the machine runs itself.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${VLAUTH_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VLAUTH_CROSS_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${VLAUTH_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(VLAUTH_CROSS_LOADER)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      "${VLAUTH_CROSS_LOADER};--library-path;/usr/${VLAUTH_CROSS_TRIPLET}/lib")
else()
  find_program(VLAUTH_QEMU NAMES ${VLAUTH_CROSS_QEMU} ${VLAUTH_CROSS_QEMU}-static)
  if(VLAUTH_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${VLAUTH_QEMU};-L;/usr/${VLAUTH_CROSS_TRIPLET}")
  endif()
endif()

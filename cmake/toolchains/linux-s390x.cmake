# Linux s390x: IBM Z, big-endian.
# Debian: g++-s390x-linux-gnu (compiler and sysroot) and qemu-user.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(VLAUTH_CROSS_TRIPLET s390x-linux-gnu)
set(VLAUTH_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

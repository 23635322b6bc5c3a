# Linux arm64: 64-bit ARM.
# Debian: g++-aarch64-linux-gnu (compiler and sysroot) and qemu-user.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VLAUTH_CROSS_TRIPLET aarch64-linux-gnu)
set(VLAUTH_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

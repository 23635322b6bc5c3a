# Linux i386: 32-bit x86 (size_t, long and pointers of 32 bits; x87 floating point).
# Debian: g++-i686-linux-gnu (compiler and sysroot).
#
# An x86-64 Linux kernel runs i386 programs itself, so the tests run natively, started by
# the target's own dynamic loader from the cross sysroot (qemu-i386 7.2 hangs in the
# first pthread_join of a 32-bit program on such a machine).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VLAUTH_CROSS_TRIPLET i686-linux-gnu)
set(VLAUTH_CROSS_LOADER /usr/i686-linux-gnu/lib/ld-linux.so.2)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

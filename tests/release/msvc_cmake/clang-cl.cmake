# clang-cl and lld-link for x86-64 Windows, Microsoft's ABI, on a machine without Microsoft's
# SDK: programs that need no C runtime (tests/release/msvc_consumer.c) link, nothing else.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
find_program(CMAKE_C_COMPILER NAMES clang-cl clang-cl-18 clang-cl-17 clang-cl-16 clang-cl-15 clang-cl-14 REQUIRED)
find_program(CMAKE_LINKER NAMES lld-link lld-link-18 lld-link-17 lld-link-16 lld-link-15 lld-link-14 REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES llvm-rc llvm-rc-18 llvm-rc-17 llvm-rc-16 llvm-rc-15 llvm-rc-14)
find_program(CMAKE_MT NAMES llvm-mt llvm-mt-18 llvm-mt-17 llvm-mt-16 llvm-mt-15 llvm-mt-14)
set(CMAKE_C_COMPILER_TARGET x86_64-pc-windows-msvc)
# Without the SDK's libraries CMake's test program cannot link; nor is a default library wanted.
set(CMAKE_C_COMPILER_WORKS ON)
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "" FORCE)

# Windows x86-64 with MinGW-w64 (Debian: g++-mingw-w64-x86-64-posix), tests run under Wine.
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/windows-x86_64.cmake \
#         -DVLAUTH_YYJSON_FROM_SOURCE=ON
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_vlauth_triplet x86_64-w64-mingw32)

# The posix thread model, for std::thread in the tool and the tests.
set(CMAKE_C_COMPILER ${_vlauth_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_vlauth_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_vlauth_triplet}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${_vlauth_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The GCC runtime (libgcc, libstdc++, winpthread) goes into each binary, so that the DLL
# and the programs need nothing beside them but Windows itself and its C runtime.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Tests run under Wine: WINEPREFIX and WINEDEBUG come from the environment (scripts/cross.sh).
find_program(VLAUTH_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(VLAUTH_WINE NAMES wine64 wine)
if(VLAUTH_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${VLAUTH_WINE}")
endif()

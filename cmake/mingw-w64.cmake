# SPDX-License-Identifier: GPL-2.0-or-later
# Cross-building for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The posix thread model (std::thread on winpthreads). The C and C++ runtimes and winpthreads are
# linked statically, so that a program imports only Windows' own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(FLAGSHOW_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${FLAGSHOW_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FLAGSHOW_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${FLAGSHOW_MINGW}-windres)

# Libraries and headers from the cross tree only; programs (the build's own tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${FLAGSHOW_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest runs the programs under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

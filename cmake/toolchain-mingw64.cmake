# Cross-compiles for 64-bit Windows with Debian's mingw-w64 compilers (POSIX threads, so
# std::thread works) and runs the programs under Wine:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KESTRUM_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(KESTRUM_MINGW_CXX ${KESTRUM_MINGW_TRIPLE}-g++-posix)
if(NOT KESTRUM_MINGW_CXX)
  message(FATAL_ERROR "The Windows build needs mingw-w64: install g++-mingw-w64-x86-64-posix "
    "(./run.sh --windows installs all that it needs)")
endif()
set(CMAKE_C_COMPILER ${KESTRUM_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KESTRUM_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KESTRUM_MINGW_TRIPLE}-windres)

# Libraries and packages are looked for under these roots only; a project adds the prefix
# of an installed Windows build with -DCMAKE_FIND_ROOT_PATH=PREFIX.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${KESTRUM_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Linked statically: an .exe needs no compiler or C++ runtime DLLs. Programs are console
# programs (the linker's default); a target with the WIN32_EXECUTABLE property gets
# -mwindows instead: a windowed program without a console.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Wine runs the tests. Its prefix lives in the build folder so that builds share no state;
# the .NET and HTML runtimes are switched off so that creating the prefix never asks to
# download them.
find_program(KESTRUM_WINE wine)
set(KESTRUM_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(CMAKE_CROSSCOMPILING_EMULATOR
  env WINEDEBUG=-all WINEPREFIX=${KESTRUM_WINE_PREFIX} WINEDLLOVERRIDES=mscoree,mshtml= ${KESTRUM_WINE})

# Cross-builds for 64-bit Windows with Debian's mingw-w64 compilers of the
# posix thread model: the win32 model's libstdc++ has no std::thread. Linked
# statically (libstdc++, libgcc, winpthread), so an .exe needs no DLL beside
# it, under Wine or on a Windows machine alike.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PELLION_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PELLION_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PELLION_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${PELLION_MINGW_TRIPLET}-windres)

# Headers and libraries of the target only; programs (the tests' helpers,
# Wine) are the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${PELLION_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

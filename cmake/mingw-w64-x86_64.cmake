# Cross-compiles the Windows build (x86-64) with Debian's mingw-w64, POSIX thread model
# (std::thread and std::mutex need it). Everything is linked statically, so the programs need no
# DLL beside them beyond what Windows ships.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KUVONA_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KUVONA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KUVONA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KUVONA_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KUVONA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread inside the executable.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests run under Wine on the build machine.
find_program(KUVONA_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(KUVONA_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${KUVONA_WINE64})
endif()

# 64-bit file offsets (off_t, struct stat) as on Linux; Windows 7 and later.
set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -D_WIN32_WINNT=0x0601 -DWIN32_LEAN_AND_MEAN -DNOMINMAX")
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -D_WIN32_WINNT=0x0601 -DWIN32_LEAN_AND_MEAN -DNOMINMAX")

# Cross-build for 64-bit Windows with Debian's mingw-w64, posix thread variant.
# With both variants installed the unsuffixed compiler names are the win32 variant,
# so the -posix names are spelled out.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RODAVEDA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${RODAVEDA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RODAVEDA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${RODAVEDA_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${RODAVEDA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything Windows-side runs under wine in a prefix of the build's own, so a test run
# never depends on (or disturbs) the user's ~/.wine. Mono and Gecko are not wanted.
set(RODAVEDA_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix used to run the Windows tests")
set(CMAKE_CROSSCOMPILING_EMULATOR
    /usr/bin/env;WINEPREFIX=${RODAVEDA_WINEPREFIX};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=;wine)

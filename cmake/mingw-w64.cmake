# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model). Test programs run
# under Wine through cmake/wine-calistir, which prepares the test prefix on first use.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SENVAR_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SENVAR_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SENVAR_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${SENVAR_MINGW}-windres)
set(CMAKE_AR ${SENVAR_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${SENVAR_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_STRIP ${SENVAR_MINGW}-strip CACHE FILEPATH "")

# Only the mingw sysroot is searched for headers and libraries: a glibc header or a Linux
# library must never reach this compiler. Boost comes in through its own include folder.
set(CMAKE_FIND_ROOT_PATH /usr/${SENVAR_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-calistir)

# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (POSIX threads, for std::thread).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(_korvane_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_korvane_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_korvane_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_korvane_triple}-windres)

# Windows libraries come from MinGW's sysroot and from the prefix the Windows Qt is built into.
if(NOT KORVANE_WINDOWS_PREFIX)
    if(DEFINED ENV{KORVANE_WINDOWS_PREFIX})
        set(KORVANE_WINDOWS_PREFIX "$ENV{KORVANE_WINDOWS_PREFIX}")
    else()
        set(KORVANE_WINDOWS_PREFIX "$ENV{HOME}/.cache/korvane/qt-6.4.2-mingw")
    endif()
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${_korvane_triple} ${KORVANE_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config finds the Windows libraries of that prefix only, never the host's .pc files (their
# headers and libraries are Linux's).
set(ENV{PKG_CONFIG_LIBDIR} "${KORVANE_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

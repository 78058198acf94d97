# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix thread model: std::thread,
# std::mutex and std::condition_variable need it). The dependency prefix that
# scripts/windows/build-prefix.sh builds is passed as ZEVRIN_WIN_PREFIX (cache or environment).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_AR ${_triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_triple}-ranlib CACHE FILEPATH "")

if(NOT ZEVRIN_WIN_PREFIX AND DEFINED ENV{ZEVRIN_WIN_PREFIX})
  set(ZEVRIN_WIN_PREFIX "$ENV{ZEVRIN_WIN_PREFIX}")
endif()
# try_compile projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZEVRIN_WIN_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${_triple} ${ZEVRIN_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(ZEVRIN_WIN_PREFIX)
  # pkg-config answers for the prefix's .pc files only, never the host's.
  set(ENV{PKG_CONFIG_LIBDIR} "${ZEVRIN_WIN_PREFIX}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
  list(APPEND CMAKE_PREFIX_PATH "${ZEVRIN_WIN_PREFIX}")
endif()

# .ts to .qm is the same on every platform: the host's lrelease does it.
if(EXISTS /usr/lib/x86_64-linux-gnu/cmake/Qt5LinguistTools)
  set(Qt5LinguistTools_DIR /usr/lib/x86_64-linux-gnu/cmake/Qt5LinguistTools CACHE PATH "")
endif()

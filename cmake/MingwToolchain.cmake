# What both Windows targets share; toolchain-<target>.cmake sets
# XXJ_MINGW_TRIPLET and includes this file.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${XXJ_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${XXJ_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${XXJ_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${XXJ_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${XXJ_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")

# GoogleTest, SQLite and libdeflate built by scripts/deps --windows.
if(DEFINED ENV{XXJ_WINDOWS_DEPS})
  set(XXJ_WINDOWS_DEPS "$ENV{XXJ_WINDOWS_DEPS}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(XXJ_WINDOWS_DEPS "$ENV{XDG_CACHE_HOME}/xxj/windows-deps")
else()
  set(XXJ_WINDOWS_DEPS "$ENV{HOME}/.cache/xxj/windows-deps")
endif()
set(XXJ_WINDOWS_DEPS_PREFIX "${XXJ_WINDOWS_DEPS}/${XXJ_MINGW_TRIPLET}")

set(CMAKE_FIND_ROOT_PATH /usr/${XXJ_MINGW_TRIPLET} ${XXJ_WINDOWS_DEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ZLIB_USE_STATIC_LIBS ON)
set(ENV{PKG_CONFIG_LIBDIR} "${XXJ_WINDOWS_DEPS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# One executable that runs on a bare Windows: the C and C++ runtimes and the
# thread library linked in, no DLLs of the compiler beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# mingw declares the POSIX thread-safe time functions (localtime_r) only when
# asked for them.
set(CMAKE_C_FLAGS_INIT "-D_POSIX_THREAD_SAFE_FUNCTIONS")
set(CMAKE_CXX_FLAGS_INIT "-D_POSIX_THREAD_SAFE_FUNCTIONS")

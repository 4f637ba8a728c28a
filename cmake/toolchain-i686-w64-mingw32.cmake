# The 32-bit Windows build, the one users get: only a 32-bit program loads the
# host's plug-in DLL and Jet. Built and linked here; it cannot run on this
# machine kind.
set(XXJ_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)

# The 64-bit Windows build: the one whose tests run here under wine64.
set(XXJ_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
# Tests run through wine64; scripts/test --windows starts a persistent wineserver
# and chooses the prefix.
find_program(XXJ_WINE64 wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(XXJ_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${XXJ_WINE64})
endif()

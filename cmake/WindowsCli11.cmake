# CLI11 is header-only and Debian ships it for the host alone. The Windows
# build must not see the rest of the host's /usr/include (its C library's
# headers would shadow mingw's), so it reads CLI11 through a folder of the
# build that holds only a link to CLI11's headers.
find_path(XXJ_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT XXJ_CLI11_INCLUDE)
  message(FATAL_ERROR "CLI11's headers are missing: run scripts/deps")
endif()
set(XXJ_CLI11_ONLY ${PROJECT_BINARY_DIR}/cli11-include)
file(MAKE_DIRECTORY ${XXJ_CLI11_ONLY})
file(CREATE_LINK ${XXJ_CLI11_INCLUDE}/CLI ${XXJ_CLI11_ONLY}/CLI SYMBOLIC)
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 INTERFACE ${XXJ_CLI11_ONLY})

# The JSON library of the receipts is header-only and Debian ships it for the
# host alone; like CLI11, the Windows build reads it through a folder of the
# build that holds only a link to its headers.
find_path(XXJ_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT XXJ_JSON_INCLUDE)
  message(FATAL_ERROR "The JSON library's headers are missing: run scripts/deps")
endif()
set(XXJ_JSON_ONLY ${PROJECT_BINARY_DIR}/json-include)
file(MAKE_DIRECTORY ${XXJ_JSON_ONLY})
file(CREATE_LINK ${XXJ_JSON_INCLUDE}/nlohmann ${XXJ_JSON_ONLY}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${XXJ_JSON_ONLY})

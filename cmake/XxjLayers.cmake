# Layers of the core as libraries. Each layer's headers are reachable only
# through an include root of its own, so a layer sees exactly the layers it
# links: an include of a higher layer does not compile.

# Where the OS-specific half of a layer lives, beside its shared sources.
if(WIN32)
  set(XXJ_OS_FOLDER win32)
  set(XXJ_OTHER_OS_FOLDER posix)
else()
  set(XXJ_OS_FOLDER posix)
  set(XXJ_OTHER_OS_FOLDER win32)
endif()

# xxj_add_layer(<target> [OBJECT] [LINKS <library>...] [SOURCES <file>...])
# in a layer's folder under src/: a static library (or with OBJECT, an object
# library, whose objects can make more than one binary) from the folder's
# sources and its half for the target OS (or from the SOURCES given), whose
# headers are included as "<folder under src>/<header>".
function(xxj_add_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "OBJECT" "" "LINKS;SOURCES")
  if(LAYER_SOURCES)
    set(sources ${LAYER_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/${XXJ_OS_FOLDER}/*.cpp)
  endif()
  if(LAYER_OBJECT)
    add_library(${target} OBJECT ${sources})
  else()
    add_library(${target} STATIC ${sources})
  endif()

  # The root holds one link, named as the layer's folder under src/, to that
  # folder: nothing else of src/ is visible through it.
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${PROJECT_BINARY_DIR}/layers/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
  target_link_libraries(${target} PUBLIC ${LAYER_LINKS})
endfunction()

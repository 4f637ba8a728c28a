# cmake -DOBJCOPY=<objcopy> -DINPUT=<program> -DOUTPUT=<stripped> -DDEBUG=<debug file>
#       [-DKEEP=unneeded] -P StripApart.cmake
#
# Writes OUTPUT: INPUT without its debugging information and symbol table,
# with a link to DEBUG, which keeps that information for the analysis of a
# crash. INPUT, built with optimisation and debugging information, is left
# as it is, so the tests keep running the programs they were built with.
# KEEP=unneeded strips only what a shared library can do without.
foreach(var OBJCOPY INPUT OUTPUT DEBUG)
  if(NOT ${var})
    message(FATAL_ERROR "StripApart.cmake needs -D${var}=")
  endif()
endforeach()
if(NOT EXISTS "${INPUT}")
  message(FATAL_ERROR "no program to strip at ${INPUT}")
endif()
get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
get_filename_component(debug_dir "${DEBUG}" DIRECTORY)
file(MAKE_DIRECTORY "${output_dir}" "${debug_dir}")
set(strip --strip-all)
if(KEEP STREQUAL "unneeded")
  set(strip --strip-unneeded)
endif()
execute_process(COMMAND "${OBJCOPY}" --only-keep-debug "${INPUT}" "${DEBUG}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJCOPY} could not keep the debugging information of ${INPUT}")
endif()
# The link names the debug file and carries its checksum, so a debugger that
# is given the folder of the debug files finds the right one.
get_filename_component(debug_name "${DEBUG}" NAME)
execute_process(COMMAND "${OBJCOPY}" ${strip} --remove-section=.comment
    "--add-gnu-debuglink=${debug_name}"
    "${INPUT}" "${OUTPUT}"
  WORKING_DIRECTORY "${debug_dir}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${OBJCOPY} could not strip ${INPUT}")
endif()

# cmake -DHELP2MAN=<help2man> -DTOOL=<program> -DNAME=<one line> -DVERSION=<version>
#       -DOUTPUT=<page.1.gz> -P ManPage.cmake
#
# Writes the tool's manual page from its --help, with a section COMMANDS
# that holds the --help of each of its commands, and compresses it as
# Debian wants its manual pages (gzip -9, no name or time inside). The page's
# date is SOURCE_DATE_EPOCH's when it is set (scripts/package sets the last
# commit's), so the page does not change from build to build.
foreach(var HELP2MAN TOOL NAME VERSION OUTPUT)
  if(NOT ${var})
    message(FATAL_ERROR "ManPage.cmake needs -D${var}=")
  endif()
endforeach()
get_filename_component(tool_name "${TOOL}" NAME)
string(REGEX REPLACE "\\.gz$" "" page "${OUTPUT}")
execute_process(COMMAND "${TOOL}" --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} --help failed")
endif()

# The commands are the lines "  NAME   text" after "Commands:".
set(include "${page}.include")
set(include_option "")
string(FIND "${help}" "\nCommands:\n" at)
if(NOT at EQUAL -1)
  set(include_option "--include=${include}")
  string(SUBSTRING "${help}" ${at} -1 commands_text)
  string(REGEX MATCHALL "\n  [a-z][a-z0-9-]*  " lines "${commands_text}")
  file(WRITE "${include}" "[COMMANDS]\n")
  foreach(line ${lines})
    string(STRIP "${line}" command)
    execute_process(COMMAND "${TOOL}" ${command} --help OUTPUT_VARIABLE command_help
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${TOOL} ${command} --help failed")
    endif()
    # Text lines that start with a dot or a quote would be read as requests.
    string(REPLACE "\\" "\\e" command_help "${command_help}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" command_help "${command_help}")
    file(APPEND "${include}" ".SS ${command}\n.nf\n${command_help}.fi\n")
  endforeach()
endif()

execute_process(COMMAND "${HELP2MAN}" --no-info --no-discard-stderr --section=1
    "--name=${NAME}" "--version-string=${VERSION}" ${include_option}
    "--output=${page}" "${TOOL}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man could not make the manual page of ${TOOL}")
endif()
execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${page}")
endif()
file(REMOVE "${include}")

# cmake -DNM=<nm> -DMODULE=<module> -DOUTPUT=<file> -P CoreSymbolsOfModule.cmake
#
# Writes the linker options with which an executable that loads MODULE
# defines and exports every symbol of the core (namespace xxj) the module
# leaves for it: a static library gives an executable only what it uses
# itself, and a symbol it lacks would make the module fail to load at run
# time instead of the executable fail to link.
execute_process(COMMAND ${NM} --undefined-only --format=just-symbols ${MODULE}
  OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[^\n]*3xxj[^\n]*" core "${symbols}")
list(TRANSFORM core PREPEND "--require-defined=")
list(JOIN core "\n" options)
file(WRITE ${OUTPUT} "${options}\n")

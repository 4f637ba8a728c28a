# The tools' Debian package, made by CPack (scripts/package): xxjpack,
# dektool, tracev and xxjdemo in bin/, and in lib/xxj-price-tools/ the demo
# plug-in (demo/) and the installer stubs xxjpack installer copies, one per
# target (stubs/linux, stubs/windows32, stubs/windows64).
#
# Nothing is compiled again for it: the target xxj_release strips the
# programs the tests run (optimised, with debugging information) into
# release/, keeping their debugging information apart in release/debug/ for
# the analysis of a crash, and writes the manual pages from each tool's
# --help. The Windows stubs come from the Windows builds, named by
# XXJ_PACKAGE_WINDOWS32_STUB and XXJ_PACKAGE_WINDOWS64_STUB.

set(XXJ_PACKAGE_WINDOWS32_STUB "" CACHE FILEPATH
  "xxjinstall.exe of the 32-bit Windows build, for the tools' package")
set(XXJ_PACKAGE_WINDOWS64_STUB "" CACHE FILEPATH
  "xxjinstall.exe of the 64-bit Windows build, for the tools' package")
find_program(XXJ_HELP2MAN help2man)
find_program(XXJ_MINGW32_OBJCOPY i686-w64-mingw32-objcopy)
find_program(XXJ_MINGW64_OBJCOPY x86_64-w64-mingw32-objcopy)

set(XXJ_RELEASE_DIR ${CMAKE_BINARY_DIR}/release)
set(XXJ_RELEASE_FILES)

# xxj_strip_apart(OUTPUT INPUT DEPENDS OBJCOPY [KEEP unneeded]): the stripped
# copy release/OUTPUT and its debug file release/debug/OUTPUT.debug.
function(xxj_strip_apart output input depends objcopy)
  set(keep "")
  if(ARGN)
    set(keep -DKEEP=${ARGN})
  endif()
  add_custom_command(OUTPUT ${XXJ_RELEASE_DIR}/${output} ${XXJ_RELEASE_DIR}/debug/${output}.debug
    COMMAND ${CMAKE_COMMAND} -DOBJCOPY=${objcopy} -DINPUT=${input}
      -DOUTPUT=${XXJ_RELEASE_DIR}/${output} -DDEBUG=${XXJ_RELEASE_DIR}/debug/${output}.debug
      ${keep} -P ${PROJECT_SOURCE_DIR}/cmake/StripApart.cmake
    DEPENDS ${depends} ${PROJECT_SOURCE_DIR}/cmake/StripApart.cmake
    COMMENT "Stripping ${output}, its debugging information kept apart" VERBATIM)
  set(XXJ_RELEASE_FILES ${XXJ_RELEASE_FILES} ${XXJ_RELEASE_DIR}/${output} PARENT_SCOPE)
endfunction()

set(XXJ_PACKAGE_TOOLS xxjpack dektool tracev xxjdemo)
set(XXJ_MAN_NAME_xxjpack "make and read information-price packages and their installers")
set(XXJ_MAN_NAME_dektool "inspect quota libraries, price packages and legacy price databases")
set(XXJ_MAN_NAME_tracev "show the trace lines of a running price installer")
set(XXJ_MAN_NAME_xxjdemo "make a Wine prefix with demo installations of the pricing software")
foreach(tool ${XXJ_PACKAGE_TOOLS})
  xxj_strip_apart(bin/${tool} $<TARGET_FILE:${tool}> ${tool} ${CMAKE_OBJCOPY})
  set(page ${XXJ_RELEASE_DIR}/man/${tool}.1.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${XXJ_RELEASE_DIR}/man
    COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${XXJ_HELP2MAN} -DTOOL=$<TARGET_FILE:${tool}>
      -DNAME=${XXJ_MAN_NAME_${tool}} -DVERSION=${PROJECT_VERSION} -DOUTPUT=${page}
      -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
    DEPENDS ${tool} ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
    COMMENT "Writing the manual page of ${tool}" VERBATIM)
  list(APPEND XXJ_RELEASE_FILES ${page})
endforeach()
xxj_strip_apart(demo/libxxjdemoplugin.so $<TARGET_FILE:xxjdemoplugin> xxjdemoplugin
  ${CMAKE_OBJCOPY} unneeded)
xxj_strip_apart(stubs/linux/xxjinstall $<TARGET_FILE:xxjinstall> xxjinstall ${CMAKE_OBJCOPY})
xxj_strip_apart(stubs/windows32/xxjinstall.exe "${XXJ_PACKAGE_WINDOWS32_STUB}"
  "${XXJ_PACKAGE_WINDOWS32_STUB}" ${XXJ_MINGW32_OBJCOPY})
xxj_strip_apart(stubs/windows64/xxjinstall.exe "${XXJ_PACKAGE_WINDOWS64_STUB}"
  "${XXJ_PACKAGE_WINDOWS64_STUB}" ${XXJ_MINGW64_OBJCOPY})

# Debian wants the change log of a package made from its own sources as
# changelog.gz, compressed without a name or time inside.
add_custom_command(OUTPUT ${XXJ_RELEASE_DIR}/doc/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${XXJ_RELEASE_DIR}/doc
  COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" ${PROJECT_SOURCE_DIR}/packaging/changelog
    ${XXJ_RELEASE_DIR}/doc/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
list(APPEND XXJ_RELEASE_FILES ${XXJ_RELEASE_DIR}/doc/changelog.gz)

# The package is made from these files only, so they are made on request and
# never by the test builds. Without what they need, asking for them says so.
if(XXJ_PACKAGE_WINDOWS32_STUB AND XXJ_PACKAGE_WINDOWS64_STUB AND XXJ_HELP2MAN
   AND XXJ_MINGW32_OBJCOPY AND XXJ_MINGW64_OBJCOPY)
  add_custom_target(xxj_release DEPENDS ${XXJ_RELEASE_FILES})
else()
  add_custom_target(xxj_release
    COMMAND ${CMAKE_COMMAND} -E echo
      "The tools' package needs help2man, the mingw-w64 binutils and both Windows stubs"
      "(-DXXJ_PACKAGE_WINDOWS32_STUB=... -DXXJ_PACKAGE_WINDOWS64_STUB=...): scripts/package"
      "gives them"
    COMMAND ${CMAKE_COMMAND} -E false VERBATIM)
endif()

# Installing needs only the files above, not the tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
# Folders the package makes are 0755 whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(GNUInstallDirs)
set(lib ${XXJ_LIBRARY_FOLDER})
set(doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/${XXJ_PACKAGE_NAME})
foreach(tool ${XXJ_PACKAGE_TOOLS})
  install(PROGRAMS ${XXJ_RELEASE_DIR}/bin/${tool} DESTINATION ${CMAKE_INSTALL_BINDIR}
    COMPONENT tools)
  install(FILES ${XXJ_RELEASE_DIR}/man/${tool}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT tools)
endforeach()
# The plug-in is no library of the system: in a folder of its own, ldconfig
# is not asked to look at it.
install(FILES ${XXJ_RELEASE_DIR}/demo/libxxjdemoplugin.so DESTINATION ${lib}/demo COMPONENT tools)
install(PROGRAMS ${XXJ_RELEASE_DIR}/stubs/linux/xxjinstall DESTINATION ${lib}/stubs/linux
  COMPONENT tools)
# The Windows stubs are data on this system: nothing here runs them, and the
# Windows installers made from them run wherever the user copies them.
install(FILES ${XXJ_RELEASE_DIR}/stubs/windows32/xxjinstall.exe DESTINATION ${lib}/stubs/windows32
  COMPONENT tools)
install(FILES ${XXJ_RELEASE_DIR}/stubs/windows64/xxjinstall.exe DESTINATION ${lib}/stubs/windows64
  COMPONENT tools)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${XXJ_RELEASE_DIR}/doc/changelog.gz
  DESTINATION ${doc} COMPONENT tools)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${XXJ_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};tools;/")
set(CPACK_PACKAGE_CONTACT "Price installer team <prices@xxj.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tools to publish information prices as installers")
set(CPACK_PACKAGE_DESCRIPTION
"xxjpack makes information-price packages (.xxj) from CSV files and
installers that carry them: for Linux, where the installer writes the prices
into the pricing software's installations in a Wine prefix, and for 32-bit
and 64-bit Windows. The installer stubs for the three systems are included.

dektool inspects quota libraries, price packages and legacy price databases,
tracev shows the trace lines of a running installer, and xxjdemo makes a Wine
prefix with demo installations to try an installer on.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

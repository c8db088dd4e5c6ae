# Run by CPack for the Windows zip (cmake/windows-package.cmake). Before the
# zip is made, every .exe staged (stripped by then) may import no DLL but
# Windows' own, CPACK_VESTREL_WINDOWS_DLLS, and the installer's staged
# files must be the zip's; after, the zip goes into dist/,
# and with it the installer of the same files, which the build made
# (CPACK_VESTREL_MSI, cmake/windows-installer.cmake).
if(CPACK_PACKAGE_FILES)
  file(COPY ${CPACK_PACKAGE_FILES} ${CPACK_VESTREL_MSI} DESTINATION ${CPACK_VESTREL_DIST})
  message(STATUS "${CPACK_PACKAGE_FILES} and ${CPACK_VESTREL_MSI} copied into ${CPACK_VESTREL_DIST}")
  return()
endif()
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.exe")
string(REPLACE ";" "|" allowed "${CPACK_VESTREL_WINDOWS_DLLS}")
foreach(exe IN LISTS programs)
  execute_process(COMMAND ${CPACK_VESTREL_OBJDUMP} -p ${exe} OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
  string(TOLOWER "${imports}" imports)
  list(FILTER imports EXCLUDE REGEX "^dll name: (${allowed})\\.dll$")
  if(imports OR NOT dump)
    message(FATAL_ERROR "${exe} needs DLLs that Windows does not have: ${imports}")
  endif()
  file(SIZE ${exe} size)
  message(STATUS "${exe}: ${size} bytes, only Windows' own DLLs")
endforeach()
if(NOT programs)
  message(FATAL_ERROR "no .exe file under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
# The installer, which the build made of the same install rules, holds the
# zip's files: the same names, the same bytes.
file(GLOB_RECURSE zipped LIST_DIRECTORIES false RELATIVE ${CPACK_TEMPORARY_INSTALL_DIRECTORY}
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${CPACK_VESTREL_MSI_STAGE} "${CPACK_VESTREL_MSI_STAGE}/*")
list(SORT zipped)
list(SORT installed)
if(NOT zipped STREQUAL installed)
  message(FATAL_ERROR "the installer's files (${CPACK_VESTREL_MSI_STAGE}) are not the zip's:\n"
                      "  installer: ${installed}\n  zip: ${zipped}")
endif()
foreach(name IN LISTS zipped)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${name}
                          ${CPACK_VESTREL_MSI_STAGE}/${name} RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "${name} differs between the zip and the installer")
  endif()
endforeach()

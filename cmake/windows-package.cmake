# The Windows packages, dist/vestrel-<version>-win64.zip and .msi (`make
# windows`, the workflow preset windows): the installer
# (cmake/windows-installer.cmake) and CPack's ZIP of the same files, what
# the install rules install in the windows preset's tree: the three
# programs, the web page, the demo file, a README for Windows users and the licence texts
# of everything linked in, the texts with Windows' line ends. Included
# last from the root CMakeLists.txt.

# The name of both packages, without its extension.
set(VESTREL_WINDOWS_PACKAGE vestrel-${PROJECT_VERSION}-win64)

# The DLLs the programs may import: Windows' own, nothing to ship beside
# them. cmake/windows-dlls.cmake holds the packed programs to it.
set(VESTREL_WINDOWS_DLLS kernel32 user32 gdi32 comdlg32 ole32 dinput ddraw winmm dsound msvcrt advapi32 shell32)

# vestrel_crlf_file(SOURCE NAME): installs a text file as licences/NAME with
# CRLF line ends.
function(vestrel_crlf_file source name)
  file(READ ${source} text)
  string(REGEX REPLACE "\r?\n" "\r\n" text "${text}")
  file(WRITE ${CMAKE_BINARY_DIR}/windows-files/licences/${name} "${text}")
  install(FILES ${CMAKE_BINARY_DIR}/windows-files/licences/${name} DESTINATION licences)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()

# The build machine's make_demo and command-line programs: the demo file
# and the help that the README quotes.
include(${CMAKE_CURRENT_LIST_DIR}/windows-host-tools.cmake)
# The README for Windows users, with each command-line program's --help
# (cmake/windows-readme.cmake); the installer's build makes it.
set(VESTREL_WINDOWS_README ${CMAKE_BINARY_DIR}/windows-files/README.txt)
add_custom_command(OUTPUT ${VESTREL_WINDOWS_README}
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${PROJECT_SOURCE_DIR}/dist/windows/README.txt.in -DOUT=${VESTREL_WINDOWS_README}
          -DVERSION=${PROJECT_VERSION} -DEXPORT=${VESTREL_HOST_TOOLS}/vestrel-export
          -DIMPORT=${VESTREL_HOST_TOOLS}/vestrel-import -P ${CMAKE_CURRENT_LIST_DIR}/windows-readme.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/dist/windows/README.txt.in ${CMAKE_CURRENT_LIST_DIR}/windows-readme.cmake
          ${VESTREL_HOST_TOOLS}/vestrel-export ${VESTREL_HOST_TOOLS}/vestrel-import
  COMMENT "Writing README.txt with the programs' help")
install(FILES ${VESTREL_WINDOWS_README} DESTINATION .)
# The demo file, for a new user to open first (the README names it).
install(FILES ${VESTREL_HOST_DEMO} DESTINATION .)
# The web page, one HTML file that runs in the browser without a server
# (make web builds it; the installer gives it a Start menu entry).
set(VESTREL_WEB_PAGE ${PROJECT_SOURCE_DIR}/build-web/vestrel.html CACHE FILEPATH
    "The web page that the Windows packages hold (built by make web)")
if(NOT EXISTS ${VESTREL_WEB_PAGE})
  message(FATAL_ERROR "${VESTREL_WEB_PAGE}, the web page that the Windows packages hold, is missing: "
                      "build it first (make web, or cmake --workflow --preset web)")
endif()
install(FILES ${VESTREL_WEB_PAGE} DESTINATION .)
# The libraries built from Debian's sources bring their licences into the
# prefix (cmake/deps); the header-only ones and the compiler's runtimes
# have theirs in their Debian packages.
foreach(name allegro zlib libpng giflib)
  vestrel_crlf_file(${VESTREL_DEPS}/share/licences/${name}.txt ${name}.txt)
endforeach()
set(licences nlohmann-json nlohmann-json3-dev cli11 libcli11-dev gcc-runtime gcc-mingw-w64-base
             mingw-w64-runtime mingw-w64-common)
while(licences)
  list(POP_FRONT licences name package)
  vestrel_crlf_file(/usr/share/doc/${package}/copyright ${name}.txt)
endwhile()

include(${CMAKE_CURRENT_LIST_DIR}/windows-installer.cmake)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME vestrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${VESTREL_WINDOWS_PACKAGE})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# The zip packs the folder that the build staged for the installer (what
# the install rules install, the programs stripped) rather than staging
# its own: strip stamps each program with the time it ran, so two stagings
# would ship two sets of bytes.
set(CPACK_INSTALL_CMAKE_PROJECTS "")
set(CPACK_INSTALLED_DIRECTORIES ${VESTREL_WINDOWS_MSI_STAGE} .)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/windows-dlls.cmake)
set(CPACK_VESTREL_WINDOWS_DLLS ${VESTREL_WINDOWS_DLLS})
set(CPACK_VESTREL_OBJDUMP ${CMAKE_OBJDUMP})
set(CPACK_VESTREL_DIST ${PROJECT_SOURCE_DIR}/dist)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/windows-dlls.cmake)
set(CPACK_VESTREL_MSI ${VESTREL_WINDOWS_MSI})
set(CPACK_VESTREL_MSI_STAGE ${VESTREL_WINDOWS_MSI_STAGE})
include(CPack)

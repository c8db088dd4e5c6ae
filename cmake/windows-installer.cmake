# The Windows installer, <package>.msi beside the zip: built with wixl
# (Debian's msitools) from dist/windows/vestrel.wxs.in, which CMake writes
# here with the project's version, and a list of the files that the
# install rules install (the zip's files, the programs stripped), made at
# build time by cmake/windows-msi.cmake. Every Windows tree builds it (the
# target msi, part of all): make windows copies the release tree's into
# dist/ with the zip, make test-windows installs the test tree's under
# Wine. Included from cmake/windows-package.cmake.
find_program(VESTREL_WIXL wixl REQUIRED)
find_program(VESTREL_WIXL_HEAT wixl-heat REQUIRED)

set(installer ${CMAKE_BINARY_DIR}/windows-installer)
configure_file(${PROJECT_SOURCE_DIR}/dist/windows/vestrel.wxs.in ${installer}/vestrel.wxs @ONLY)
set(VESTREL_WINDOWS_MSI ${CMAKE_BINARY_DIR}/${VESTREL_WINDOWS_PACKAGE}.msi)
set(VESTREL_WINDOWS_MSI_STAGE ${installer}/stage)
add_custom_command(OUTPUT ${VESTREL_WINDOWS_MSI}
  COMMAND ${CMAKE_COMMAND} -DTREE=${CMAKE_BINARY_DIR} -DSTAGE=${VESTREL_WINDOWS_MSI_STAGE} -DWXS=${installer}/vestrel.wxs
          -DFILES_WXS=${installer}/files.wxs -DICON=${PROJECT_SOURCE_DIR}/dist/windows/vestrel.ico
          -DWIXL=${VESTREL_WIXL} -DWIXL_HEAT=${VESTREL_WIXL_HEAT} -DMSI=${VESTREL_WINDOWS_MSI}
          -P ${CMAKE_CURRENT_LIST_DIR}/windows-msi.cmake
  DEPENDS vestrel vestrel-export vestrel-import ${installer}/vestrel.wxs ${VESTREL_WEB_PAGE}
          ${PROJECT_SOURCE_DIR}/dist/windows/vestrel.ico ${CMAKE_CURRENT_LIST_DIR}/windows-msi.cmake
          ${VESTREL_WINDOWS_README} ${VESTREL_HOST_DEMO}
  COMMENT "Writing ${VESTREL_WINDOWS_PACKAGE}.msi")
add_custom_target(msi ALL DEPENDS ${VESTREL_WINDOWS_MSI})
add_dependencies(msi windows_host_tools)

# Builds the Windows installer (cmake/windows-installer.cmake), run at
# build time with -P:
#   TREE       the Windows build tree, whose install rules say what to ship
#   STAGE      a folder to install into (emptied first)
#   WXS        the product's source (dist/windows/vestrel.wxs.in, written)
#   FILES_WXS  where to write the source that lists the staged files,
#              in WXS's folder, as STAGE is
#   ICON       the programs' icon, for Add or Remove Programs
#   WIXL, WIXL_HEAT  msitools' programs
#   MSI        the installer to write
# The files are what the zip holds, installed the way CPack stages them
# for it (the programs stripped), so that the two packages ship the same
# bytes. wixl-heat gives each file a component of its own, whose GUID
# wixl derives from its place, the same in every build.
foreach(var TREE STAGE WXS FILES_WXS ICON WIXL WIXL_HEAT MSI)
  if(NOT ${var})
    message(FATAL_ERROR "windows-msi.cmake: ${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${TREE} --prefix ${STAGE} --strip
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(GLOB_RECURSE files LIST_DIRECTORIES false ${STAGE}/*)
if(NOT files)
  message(FATAL_ERROR "the install rules of ${TREE} installed nothing into ${STAGE}")
endif()
list(SORT files)
list(JOIN files "\n" names)
file(WRITE ${FILES_WXS}.names "${names}\n")
execute_process(COMMAND ${WIXL_HEAT} --prefix ${STAGE}/ --directory-ref INSTALLDIR --component-group Files
                        --var var.SourceDir --win64
                INPUT_FILE ${FILES_WXS}.names OUTPUT_FILE ${FILES_WXS} COMMAND_ERROR_IS_FATAL ANY)
# wixl reads the files of a source by paths relative to the source's
# folder (it takes no absolute path), where the icon is copied.
get_filename_component(sources ${WXS} DIRECTORY)
file(COPY ${ICON} DESTINATION ${sources})
get_filename_component(icon ${ICON} NAME)
file(RELATIVE_PATH stage ${sources} ${STAGE})
# Written under another name and renamed when whole: a failed build
# leaves no installer that make would take as up to date.
file(REMOVE ${MSI}.part)
execute_process(COMMAND ${WIXL} --arch x64 -D Win64=yes -D SourceDir=${stage} -D IconFile=${icon} -o ${MSI}.part
                        ${WXS} ${FILES_WXS}
                COMMAND_ERROR_IS_FATAL ANY)
file(RENAME ${MSI}.part ${MSI})

# Writes the Windows packages' README.txt from dist/windows/README.txt.in,
# run at build time with -P (cmake/windows-package.cmake):
#   TEMPLATE, OUT     the template and the README to write (CRLF line ends)
#   VERSION           the project's version, for @PROJECT_VERSION@
#   EXPORT, IMPORT    the build machine's vestrel-export and vestrel-import
#                     (cmake/windows-host-tools.cmake)
# The options of each command-line program are stated once, in its table
# (src/command_line and the program's own files), and so is its help:
# @VESTREL_EXPORT_HELP@ and @VESTREL_IMPORT_HELP@ are what --help prints,
# its lines indented by four spaces. The Windows program prints the same for --help
# and /? (windows_tests.sh compares them).
foreach(var TEMPLATE OUT VERSION EXPORT IMPORT)
  if(NOT ${var})
    message(FATAL_ERROR "windows-readme.cmake: ${var} is not set")
  endif()
endforeach()

# help_of(PROGRAM VAR): PROGRAM's --help, each line indented, in VAR.
function(help_of program var)
  execute_process(COMMAND ${program} --help OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR text STREQUAL "")
    message(FATAL_ERROR "${program} --help: status ${status}, no help to put in the README")
  endif()
  string(REGEX REPLACE "\n$" "" text "${text}")
  # Blank lines stay blank.
  string(REGEX REPLACE "\n([^\n])" "\n    \\1" text "    ${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

help_of(${EXPORT} VESTREL_EXPORT_HELP)
help_of(${IMPORT} VESTREL_IMPORT_HELP)
set(PROJECT_VERSION ${VERSION})
# Windows' line ends for every line, the quoted help's too (configure_file's
# NEWLINE_STYLE turns only the template's own); written under another name
# and renamed when whole.
file(READ ${TEMPLATE} text)
string(CONFIGURE "${text}" text @ONLY)
string(REGEX REPLACE "\r?\n" "\r\n" text "${text}")
file(WRITE ${OUT}.part "${text}")
file(RENAME ${OUT}.part ${OUT})

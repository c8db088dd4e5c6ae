# The files that make Vestrel at home on a Linux desktop, installed by the
# .deb beside the programs:
#   vestrel.desktop            the viewer's menu entry, which opens LEC files;
#   vestrel-mime.xml           the LEC file type (shared-mime-info);
#   vestrel.thumbnailer        how file managers run vestrel-thumbnailer;
#   <id>.metainfo.xml          what software centres list (AppStream);
#   bash completions           of vestrel-export and vestrel-import, written
#                              by the programs from their option tables.
# Included from the root CMakeLists.txt on Linux, after the programs.

# The type's name, in every file that names it.
set(VESTREL_MIME_TYPE application/x-lec)
# The AppStream id, reverse-DNS, and where the project's pages and the
# README's screenshot are published (the screenshot's URL is
# <url>/docs/screenshot.png).
set(VESTREL_APPSTREAM_ID example.c_seed_5e71a04d.Vestrel)
set(VESTREL_HOMEPAGE "https://c-seed-5e71a04d.example/vestrel" CACHE STRING "The project's home page, named in the AppStream metadata")
set(VESTREL_SCREENSHOT_URL "${VESTREL_HOMEPAGE}/docs/screenshot.png" CACHE STRING "The screenshot's URL in the AppStream metadata")

# The content match: the file's tag masked, read from the constants of the
# LEC layer (src/lec/lecfile.h), so that the two cannot differ.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/lec/lecfile.h lec_constants REGEX "constexpr .*kLec(Mask|FileTag)")
string(REGEX MATCH "kLecMask = (0x[0-9A-Fa-f][0-9A-Fa-f])" found "${lec_constants}")
set(lec_mask ${CMAKE_MATCH_1})
string(REGEX MATCH "kLecFileTag\\[\\] = \"([A-Z][A-Z][A-Z][A-Z])\"" found "${lec_constants}")
set(lec_tag ${CMAKE_MATCH_1})
if(NOT lec_mask OR NOT lec_tag)
  message(FATAL_ERROR "kLecMask or kLecFileTag not found in src/lec/lecfile.h")
endif()
string(HEX "${lec_tag}" tag_hex)
set(VESTREL_LEC_MAGIC "")
foreach(at 0 2 4 6)
  string(SUBSTRING "${tag_hex}" ${at} 2 byte)
  math(EXPR masked "0x${byte} ^ ${lec_mask}" OUTPUT_FORMAT HEXADECIMAL)
  string(APPEND VESTREL_LEC_MAGIC "\\x${masked}")
endforeach()
string(REPLACE "\\x0x" "\\x" VESTREL_LEC_MAGIC "${VESTREL_LEC_MAGIC}")

set(desktop ${CMAKE_BINARY_DIR}/desktop)
configure_file(${PROJECT_SOURCE_DIR}/dist/vestrel.desktop.in ${desktop}/vestrel.desktop @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/dist/vestrel-mime.xml.in ${desktop}/vestrel-mime.xml @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/dist/vestrel.thumbnailer.in ${desktop}/vestrel.thumbnailer @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/dist/vestrel.metainfo.xml.in ${desktop}/${VESTREL_APPSTREAM_ID}.metainfo.xml @ONLY)

install(FILES ${desktop}/vestrel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${desktop}/vestrel-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME vestrel.xml)
install(FILES ${desktop}/vestrel.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
install(FILES ${desktop}/${VESTREL_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The completions, written by the programs themselves (--bash-completion)
# from the option tables they parse with; a tree whose programs do not run
# here writes none.
if(NOT VESTREL_FOREIGN_PROGRAMS)
  foreach(program vestrel-export vestrel-import)
    add_custom_command(OUTPUT ${desktop}/completions/${program}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${desktop}/completions
      COMMAND ${program} --bash-completion > ${desktop}/completions/${program}
      DEPENDS ${program}
      COMMENT "Writing the bash completion of ${program}")
    list(APPEND completions ${desktop}/completions/${program})
  endforeach()
  add_custom_target(bash_completions ALL DEPENDS ${completions})
  install(FILES ${completions} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()

# The core and the exporter stay plain C++ that Windows builds: the test
# windows_compile of a Linux tree with tests compiles every source file of
# their libraries (the Windows platform layer in place of the POSIX one)
# with the MinGW-w64 cross compiler, as the Windows build does, for syntax
# and types only; `make windows` builds the programs in full. The outside
# headers are portable C and C++ (zlib, libpng, giflib, nlohmann-json,
# CLI11): the Linux copies serve, linked one by one into an include folder
# of their own, so that no other Linux header is seen by the cross compiler.
if(CMAKE_SCRIPT_MODE_FILE)
  # Run by the test: CXX, FLAGS and FILES given with -D.
  set(failed "")
  foreach(file IN LISTS FILES)
    execute_process(COMMAND ${CXX} ${FLAGS} ${file} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      list(APPEND failed ${file})
    endif()
  endforeach()
  list(LENGTH FILES count)
  if(failed)
    message(FATAL_ERROR "These do not compile for Windows: ${failed}")
  endif()
  message(STATUS "${count} files of the core and the exporter compile for Windows")
  return()
endif()

find_program(VESTREL_MINGW_CXX x86_64-w64-mingw32-g++-posix)
if(NOT VESTREL_MINGW_CXX)
  message(WARNING "x86_64-w64-mingw32-g++-posix is missing (package g++-mingw-w64-x86-64): no windows_compile test")
  return()
endif()
set(include ${CMAKE_BINARY_DIR}/windows-compile/include)
file(MAKE_DIRECTORY ${include})
foreach(header zlib.h zconf.h png.h pngconf.h pnglibconf.h gif_lib.h nlohmann CLI)
  file(CREATE_LINK /usr/include/${header} ${include}/${header} SYMBOLIC)
endforeach()
set(files "")
set(flags -std=c++20 -fsyntax-only -Wall -Wextra -Wshadow -Werror -I${include})
foreach(target vestrel_core vestrel_resfile vestrel_costume vestrel_export_lib vestrel-export)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  list(TRANSFORM sources PREPEND ${dir}/ REGEX "^[^/]")
  list(APPEND files ${sources})
  get_target_property(roots ${target} INCLUDE_DIRECTORIES)
  list(TRANSFORM roots PREPEND -I)
  list(APPEND flags ${roots})
endforeach()
list(TRANSFORM files REPLACE "platform_posix\\.cpp$" "platform_windows.cpp")
list(REMOVE_DUPLICATES flags)
list(TRANSFORM VESTREL_WINDOWS_DEFINITIONS PREPEND -D OUTPUT_VARIABLE definitions)
add_test(NAME windows_compile COMMAND ${CMAKE_COMMAND} -DCXX=${VESTREL_MINGW_CXX}
         "-DFLAGS=${flags};${definitions}" "-DFILES=${files}" -P ${CMAKE_CURRENT_LIST_FILE})

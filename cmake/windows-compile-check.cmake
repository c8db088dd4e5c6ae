# The libraries below the programs and the command-line programs stay
# plain C++ that Windows builds: the test windows_compile compiles the
# source files of the targets listed here (the Windows platform layer in
# place of the POSIX one) with the MinGW-w64 cross compiler and the Windows
# build's definitions, for syntax and types only; `make windows` builds the
# programs in full. Included by the one tree that sets
# VESTREL_WINDOWS_COMPILE_CHECK (the preset dev), after these targets are
# defined. The outside headers are portable C and C++ (zlib, libpng,
# giflib, nlohmann-json, CLI11): the Linux copies serve, linked one by one
# into an include folder of their own, so that no other Linux header is
# seen by the cross compiler.
set(VESTREL_WINDOWS_COMPILE_TARGETS
  vestrel_core
  vestrel_lec
  vestrel_encoders
  vestrel_model
  vestrel_export
  vestrel_import
  vestrel_document
  vestrel_cli
  vestrel-export
  vestrel-import)
find_program(VESTREL_MINGW_CXX x86_64-w64-mingw32-g++-posix REQUIRED)
set(include ${CMAKE_BINARY_DIR}/windows-compile)
file(MAKE_DIRECTORY ${include})
foreach(header zlib.h zconf.h png.h pngconf.h pnglibconf.h gif_lib.h nlohmann CLI)
  file(CREATE_LINK /usr/include/${header} ${include}/${header} SYMBOLIC)
endforeach()
list(TRANSFORM VESTREL_WINDOWS_DEFINITIONS PREPEND -D OUTPUT_VARIABLE flags)
list(APPEND flags -std=c++20 -fsyntax-only -Wall -Wextra -Wshadow -Werror -I${include})
set(files "")
foreach(target IN LISTS VESTREL_WINDOWS_COMPILE_TARGETS)
  get_target_property(sources ${target} SOURCES)
  # The source files alone: a target also lists headers (the files that
  # vestrel_embed generates).
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  get_target_property(dir ${target} SOURCE_DIR)
  list(TRANSFORM sources PREPEND ${dir}/ REGEX "^[^/]")
  list(APPEND files ${sources})
  get_target_property(roots ${target} INCLUDE_DIRECTORIES)
  if(roots)
    list(TRANSFORM roots PREPEND -I)
    list(APPEND flags ${roots})
  endif()
endforeach()
list(TRANSFORM files REPLACE "platform_posix\\.cpp$" "platform_windows.cpp")
list(REMOVE_DUPLICATES flags)
add_test(NAME windows_compile COMMAND ${VESTREL_MINGW_CXX} ${flags} ${files})
# About 50 s: started among the first (tests/e2e/CMakeLists.txt).
set_tests_properties(windows_compile PROPERTIES COST 50)

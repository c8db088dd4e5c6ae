# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (package
# g++-mingw-w64-x86-64): the toolchain of the presets windows-deps,
# windows and windows-test (CMakePresets.json).
#
# Libraries are looked for in the MinGW-w64 system root and in the prefix
# that the superbuild fills (cmake/deps: Allegro 4.4, libpng, giflib, zlib,
# googletest), and nowhere on the build machine, whose Linux
# libraries would link into nothing. That prefix is VESTREL_DEPS (cache
# variable), build-windows/deps in the repository by default.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VESTREL_MINGW_TRIPLET x86_64-w64-mingw32)
# The -posix compilers: their C++ runtime has std::thread and std::mutex
# (on winpthreads); the -win32 ones have neither.
set(CMAKE_C_COMPILER ${VESTREL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VESTREL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VESTREL_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${VESTREL_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VESTREL_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT VESTREL_DEPS)
  get_filename_component(VESTREL_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build-windows/deps" ABSOLUTE)
endif()
# try_compile() projects read this file again; hand them the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VESTREL_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${VESTREL_MINGW_TRIPLET} "${VESTREL_DEPS}")
# pkg-config (Allegro's allegro.pc) looks in the prefix alone, never at the
# build machine's Linux .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "${VESTREL_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs ship as lone .exe files: the GCC, C++ and winpthreads
# runtimes are linked in rather than left as DLLs to carry beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

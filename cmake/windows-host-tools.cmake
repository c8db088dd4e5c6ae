# The build machine's own build of the tools that the Windows packages need
# the output of, in the tree's host/ folder: make_demo, which writes the
# demo file that the packages ship as demo.lec, and the two command-line
# programs, whose --help the README quotes (cmake/windows-readme.cmake).
# A Windows program cannot run here at build time, and the Linux build of
# the same sources writes the same file and prints the same help, byte for
# byte (windows_tests.sh compares the two programs' help and files).
# A configure of this project for Linux (Debian's libraries), built anew
# with every build of the Windows tree so that what it gives follows the
# sources; only the three targets, no viewer, tests or benchmarks.
# Included from cmake/windows-package.cmake; sets VESTREL_HOST_TOOLS (the
# folder), VESTREL_HOST_DEMO and the target windows_host_tools.
include(ExternalProject)
set(VESTREL_HOST_TOOLS ${CMAKE_BINARY_DIR}/host)
set(VESTREL_HOST_DEMO ${VESTREL_HOST_TOOLS}/demo.lec)
ExternalProject_Add(windows_host_tools
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${VESTREL_HOST_TOOLS}
  PREFIX ${CMAKE_BINARY_DIR}/host-ep
  # The native trees' build type (-O2): at -O3 GCC 12 warns falsely
  # (-Wrestrict) in vestrel-export's main.cpp.
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DVESTREL_BENCH=OFF -DVESTREL_E2E=OFF
             -DVESTREL_WINDOWS_COMPILE_CHECK=OFF
  # $(MAKE): the outer make's jobs are shared, not added to.
  BUILD_COMMAND $(MAKE) vestrel-export vestrel-import demo
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${VESTREL_HOST_TOOLS}/vestrel-export ${VESTREL_HOST_TOOLS}/vestrel-import ${VESTREL_HOST_DEMO})

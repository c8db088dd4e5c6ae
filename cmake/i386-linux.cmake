# A 32-bit x86 Linux build on the 64-bit build machine (preset i386): the
# multilib compilers (-m32) and Debian's i386 libraries, which install
# beside the machine's own (scripts/install-deps.sh). The programs run
# here, so this is no cross-build: its tests run as they do natively.
#
# It exists for one reason: the web page runs the same core as 32-bit
# WebAssembly, where size_t has 32 bits, and a position or size computed
# in it wraps where a 64-bit build's does not. Every unit test and every
# fuzz input runs on this build too and must give the 64-bit answer.
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Allegro's i386 runtime installs beside the 64-bit one, but its -dev
# package does not (it is not multi-arch): the headers are the same for
# both, and the library is the runtime's file. pkg-config finds the i386
# .pc files of the other libraries and a description of Allegro written
# here.
set(vestrel_i386_pc ${CMAKE_BINARY_DIR}/i386-pkgconfig)
file(WRITE ${vestrel_i386_pc}/allegro.pc
  "Name: allegro\nDescription: Allegro 4.4, the i386 runtime\nVersion: 4.4.3\n"
  "Libs: -l:liballeg.so.4.4\nCflags:\n")
set(ENV{PKG_CONFIG_LIBDIR} "${vestrel_i386_pc}:/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

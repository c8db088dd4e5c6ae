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

# pkg-config reads the i386 .pc files, and Allegro's from cmake/i386
# (the preset sets PKG_CONFIG_LIBDIR).

#!/usr/bin/env bash
# zlib, libpng and giflib for the web page, compiled with emcc from Debian's
# own source packages, once, into a cache in the build tree:
#
#   build-web-deps.sh [DEPS]      DEPS defaults to build-web/deps
#
# gives DEPS/include and DEPS/lib/lib{z,png16,gif}.a. The page's PNG and GIF
# files must be the bytes vestrel-export writes on Linux, and a PNG's bytes
# are zlib's deflate output, which differs between zlib versions: so the
# page gets the very versions that Debian 12 builds its programs with, and
# libpng's default settings as Debian's build has them (the configuration
# file libpng ships, no options changed).
#
# The sources are Debian's source packages at pinned versions, fetched,
# checked and unpacked by scripts/fetch-sources.sh (shared with the Windows
# build, in build-deps/sources). A stamp of their ids marks the cache done.
set -euo pipefail
cd "$(dirname "$0")/.."
deps=$(realpath -m "${1:-build-web/deps}")

packages=(zlib libpng1.6 giflib)
# Debian's emcc runs its JavaScript tools with Debian's node modules.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
sources=$PWD/build-deps/sources
command -v emcc >/dev/null || { echo "build-web-deps: emcc is missing (Debian package emscripten)" >&2; exit 1; }
scripts/fetch-sources.sh "$sources" "${packages[@]}"
stamp="$deps/.built"
wanted=$(cd "$sources" && cat "${packages[@]/%/.id}")
if [[ -f "$stamp" && "$(cat "$stamp")" == "$wanted" ]]; then exit 0; fi

# Compiles the C files of a folder into one static library.
build_lib() {
  local dir=$1 lib=$2
  shift 2
  local objects=() f
  mkdir -p "$deps/obj/$lib"
  for f in "$@"; do
    emcc -O2 -c "$dir/$f" -o "$deps/obj/$lib/${f%.c}.o" -I"$dir" -I"$deps/include" "${cflags[@]}"
    objects+=("$deps/obj/$lib/${f%.c}.o")
  done
  emar rcs "$deps/lib/$lib.a" "${objects[@]}"
}

# The libraries are built from copies: the build edits zconf.h and
# pnglibconf.h, and the sources are shared.
src="$deps/src"
rm -rf "$deps/include" "$deps/lib" "$deps/obj" "$src" "$stamp"
mkdir -p "$deps/include" "$deps/lib" "$src"
for pkg in "${packages[@]}"; do cp -r "$sources/$pkg" "$src/$pkg"; done

# zlib: its library files, as its own makefile lists them. Its configure
# turns zconf.h's HAVE_UNISTD_H and HAVE_STDARG_H tests into "#if 1" on a
# POSIX system; Debian builds it for amd64 with UNALIGNED_OK, which picks
# the deflate match loop that compares two bytes at a time.
sed -i -e 's/^#ifdef HAVE_UNISTD_H\(.*\) may be/#if 1\1 was/' -e 's/^#ifdef HAVE_STDARG_H\(.*\) may be/#if 1\1 was/' \
  "$src/zlib/zconf.h"
cflags=(-DUNALIGNED_OK)
build_lib "$src/zlib" libz adler32.c crc32.c deflate.c infback.c inffast.c inflate.c inftrees.c trees.c zutil.c \
  compress.c uncompr.c gzclose.c gzlib.c gzread.c gzwrite.c
cp "$src/zlib/zlib.h" "$src/zlib/zconf.h" "$deps/include/"

# libpng: the default configuration (scripts/pnglibconf.h.prebuilt is what
# its configure writes when no option is changed), without any of the
# hardware-specific filter code.
cp "$src/libpng1.6/scripts/pnglibconf.h.prebuilt" "$src/libpng1.6/pnglibconf.h"
cflags=(-DPNG_ARM_NEON_OPT=0 -DPNG_INTEL_SSE_OPT=0 -DPNG_MIPS_MSA_OPT=0 -DPNG_POWERPC_VSX_OPT=0)
build_lib "$src/libpng1.6" libpng16 png.c pngerror.c pngget.c pngmem.c pngpread.c pngread.c pngrio.c pngrtran.c \
  pngrutil.c pngset.c pngtrans.c pngwio.c pngwrite.c pngwtran.c pngwutil.c
cp "$src/libpng1.6/png.h" "$src/libpng1.6/pngconf.h" "$src/libpng1.6/pnglibconf.h" "$deps/include/"

# giflib: the library's files, as its makefile lists them.
cflags=()
build_lib "$src/giflib" libgif dgif_lib.c egif_lib.c gifalloc.c gif_err.c gif_font.c gif_hash.c \
  openbsd-reallocarray.c
cp "$src/giflib/gif_lib.h" "$deps/include/"

rm -rf "$deps/obj" "$src"
printf '%s\n' "$wanted" >"$stamp"
echo "build-web-deps: done, in $deps"

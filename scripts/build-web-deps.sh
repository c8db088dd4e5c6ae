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
# The sources come as `apt-get source --download-only` fetches them (a
# deb-src entry for Debian's archive is added when apt has none), at pinned
# versions; each original tarball is checked against the SHA-256 that its
# .dsc names before it is unpacked, and Debian's patches are applied in the
# order of their series file. A source package whose Debian tarball is
# missing on the mirror is used without patches (said so on the way).
# A stamp file naming the versions marks the cache done.
set -euo pipefail
cd "$(dirname "$0")/.."
deps=$(realpath -m "${1:-build-web/deps}")

# Package, version, the name of its orig tarball's folder once unpacked.
packages=(
  "zlib 1:1.2.13.dfsg-1"
  "libpng1.6 1.6.39-2+deb12u5"
  "giflib 5.2.1-2.5+deb12u1"
)
stamp="$deps/.built"
wanted=$(printf '%s\n' "${packages[@]}")
if [[ -f "$stamp" && "$(cat "$stamp")" == "$wanted" ]]; then exit 0; fi

command -v emcc >/dev/null || { echo "build-web-deps: emcc is missing (Debian package emscripten)" >&2; exit 1; }
command -v apt-get >/dev/null || { echo "build-web-deps: needs apt-get (Debian)" >&2; exit 1; }
# Debian's emcc runs its JavaScript tools with Debian's node modules.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

# A deb-src entry beside the system's deb822 entry for Debian's archive:
# the same URIs, the release and its updates.
ensure_deb_src() {
  if apt-cache showsrc zlib 2>/dev/null | grep -q '^Package: zlib'; then return; fi
  local system=/etc/apt/sources.list.d/debian.sources uris
  uris=$(awk '/^URIs:/ && !/security/ {print $2; exit}' "$system" 2>/dev/null || true)
  uris=${uris:-http://deb.debian.org/debian}
  local sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  echo "build-web-deps: adding Debian's source packages to apt (vestrel-src.sources)"
  printf 'Types: deb-src\nURIs: %s\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$uris" | "${sudo[@]}" tee /etc/apt/sources.list.d/vestrel-src.sources >/dev/null
  "${sudo[@]}" apt-get update -qq
}

# The SHA-256 that the .dsc gives for file, or nothing.
dsc_sha256() {
  awk -v f="$2" '/^Checksums-Sha256:/ {on=1; next} /^[^ ]/ {on=0} on && $3 == f {print $1}' "$1"
}

# Downloads, checks and unpacks one package into $src/<package>.
fetch() {
  local pkg=$1 version=$2
  local plain=${version#*:}  # the file names leave out the epoch
  local dsc="${pkg}_${plain}.dsc"
  mkdir -p "$src/download"
  if [[ ! -f "$src/download/$dsc" ]]; then
    (cd "$src/download" && apt-get source --download-only -qq "$pkg=$version" >/dev/null 2>"$src/download/$pkg.log") || {
      # apt-get stops at the first file it cannot get; what it got stays.
      [[ -f "$src/download/$dsc" ]] || { cat "$src/download/$pkg.log" >&2; return 1; }
    }
  fi
  local orig
  orig=$(awk '/^Checksums-Sha256:/ {on=1; next} /^[^ ]/ {on=0} on && $3 ~ /\.orig\.tar\./ {print $3}' "$src/download/$dsc")
  [[ -n "$orig" && -f "$src/download/$orig" ]] || { echo "build-web-deps: $pkg: no original tarball" >&2; return 1; }
  local want got
  want=$(dsc_sha256 "$src/download/$dsc" "$orig")
  got=$(sha256sum "$src/download/$orig" | cut -d' ' -f1)
  if [[ "$want" != "$got" ]]; then
    echo "build-web-deps: $orig: SHA-256 $got, but its .dsc says $want" >&2
    return 1
  fi
  rm -rf "$src/$pkg" && mkdir -p "$src/$pkg"
  tar -xf "$src/download/$orig" -C "$src/$pkg" --strip-components=1
  local debian
  debian=$(awk '/^Checksums-Sha256:/ {on=1; next} /^[^ ]/ {on=0} on && $3 ~ /\.debian\.tar\./ {print $3}' "$src/download/$dsc")
  if [[ -z "$debian" || ! -f "$src/download/$debian" ]]; then
    echo "build-web-deps: $pkg: the Debian tarball is not there; building the original source without Debian's patches"
    return 0
  fi
  want=$(dsc_sha256 "$src/download/$dsc" "$debian")
  got=$(sha256sum "$src/download/$debian" | cut -d' ' -f1)
  [[ "$want" == "$got" ]] || { echo "build-web-deps: $debian: SHA-256 $got, but its .dsc says $want" >&2; return 1; }
  tar -xf "$src/download/$debian" -C "$src/$pkg"
  local series="$src/$pkg/debian/patches/series" patch
  [[ -f "$series" ]] || return 0
  while read -r patch _; do
    [[ -z "$patch" || "$patch" == \#* ]] && continue
    patch -s -p1 -d "$src/$pkg" <"$src/$pkg/debian/patches/$patch"
  done <"$series"
}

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

ensure_deb_src
src="$deps/src"
rm -rf "$deps/include" "$deps/lib" "$deps/obj" "$stamp"
mkdir -p "$deps/include" "$deps/lib" "$src"
for entry in "${packages[@]}"; do
  read -r pkg version <<<"$entry"
  echo "build-web-deps: $pkg $version"
  fetch "$pkg" "$version"
done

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

rm -rf "$deps/obj"
printf '%s\n' "$wanted" >"$stamp"
echo "build-web-deps: done, in $deps"

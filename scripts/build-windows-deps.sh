#!/usr/bin/env bash
# Cross-builds, for 64-bit Windows with MinGW-w64, the libraries the
# Windows programs and tests link: zlib, libpng, giflib, Allegro 4.4 (the
# core library, with the patches in patches/allegro4.4) and googletest
# with gmock, all static, from Debian's source packages.
#
#   build-windows-deps.sh [PREFIX]
#
# PREFIX (build-windows/deps by default) gets include/, lib/ and
# lib/pkgconfig/ (allegro.pc, zlib.pc, libpng16.pc) and lib/cmake/ (GTest).
# The build trees and their logs are in build-deps/mingw. A stamp in PREFIX
# records the sources, the patches, this script, the toolchain file and the
# compiler; while they are unchanged a run does nothing. JOBS (2 by
# default) is the number of compilers to run at once.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
prefix=$(realpath -m "${1:-$repo/build-windows/deps}")
sources=${VESTREL_SOURCES:-$repo/build-deps/sources}
work=$repo/build-deps/mingw
logs=$work/logs
jobs=${JOBS:-2}
toolchain=$repo/cmake/mingw-w64.cmake
triplet=x86_64-w64-mingw32
cc=$triplet-gcc-posix
ar=$triplet-gcc-ar-posix
packages=(zlib libpng1.6 giflib allegro4.4 googletest)

for tool in "$cc" "$triplet-g++-posix" "$triplet-windres" cmake make; do
    command -v "$tool" >/dev/null || {
        echo "build-windows-deps: $tool is missing (Debian packages g++-mingw-w64-x86-64, cmake, make)" >&2
        exit 1
    }
done

"$repo/scripts/fetch-sources.sh" "$sources" "${packages[@]}"

# The header-only libraries (nlohmann-json, CLI11) come from their Debian
# packages: their headers and CMake files are copied into the prefix, the
# one place the cross-build looks (cmake/mingw-w64.cmake). Cheap, so done
# on every run, before the stamp is consulted.
header_only() {
    mkdir -p "$prefix/include" "$prefix/share/cmake"
    local dir
    for dir in nlohmann CLI; do
        [[ -d /usr/include/$dir ]] || { echo "/usr/include/$dir missing (packages nlohmann-json3-dev, libcli11-dev)" >&2; exit 1; }
        rm -rf "${prefix:?}/include/$dir"
        cp -r "/usr/include/$dir" "$prefix/include/$dir"
    done
    for dir in nlohmann_json CLI11; do
        rm -rf "${prefix:?}/share/cmake/$dir"
        cp -r "/usr/share/cmake/$dir" "$prefix/share/cmake/$dir"
    done
}

stamp_file=$prefix/.vestrel-deps.stamp
stamp() {
    local p
    for p in "${packages[@]}"; do cat "$sources/$p.id"; done
    (cd "$repo" && sha256sum patches/allegro4.4/*.patch scripts/build-windows-deps.sh cmake/mingw-w64.cmake)
    "$cc" --version | head -n1
}
want=$(stamp)
if [[ -f "$stamp_file" && "$(cat "$stamp_file")" == "$want" ]]; then
    header_only
    exit 0
fi

# A fresh prefix, so that nothing of an older build (another version, a
# library since dropped) stays behind to be linked by mistake. Only a
# prefix this script made (it has the stamp) or an empty one is emptied.
if [[ -d "$prefix" && ! -f "$stamp_file" && -n "$(ls -A "$prefix")" ]]; then
    echo "build-windows-deps: $prefix holds files of something else; give an empty or new folder" >&2
    exit 1
fi
rm -rf "$prefix" "$work"
mkdir -p "$prefix/include" "$prefix/lib/pkgconfig" "$logs"
# Marks the prefix as this script's while it is built, so that a build
# that fails half-way may be emptied by the next one.
echo "building" >"$stamp_file"

# step NAME FUNCTION: runs the function with its output in NAME's log,
# prints how long it took, or the end of the log if it failed.
step() {
    local name=$1 fn=$2 log=$logs/$1.log start=$SECONDS status
    # Not under an if or ||: bash ignores set -e in anything run there,
    # and a failed command in the middle of a build must stop it.
    set +e
    (set -euo pipefail; "$fn") >"$log" 2>&1
    status=$?
    set -e
    if ((status != 0)); then
        echo "build-windows-deps: $name failed; the end of $log:" >&2
        tail -n 40 "$log" >&2
        exit 1
    fi
    echo "build-windows-deps: $name built in $((SECONDS - start)) s"
}

# static_lib OUTPUT SOURCE_DIR CFLAGS FILE...: compiles the C files of a
# library without a build system of its own that cross-compiles (Debian's
# zlib tarball lacks win32/Makefile.gcc; giflib has a plain Makefile for
# the host) and archives them.
# pkg_config_file NAME DESCRIPTION VERSION LIBS CFLAGS: the pkg-config file
# of a static library of the prefix, PREFIX/lib/pkgconfig/NAME.pc.
pkg_config_file() {
    mkdir -p "$prefix/lib/pkgconfig"
    cat >"$prefix/lib/pkgconfig/$1.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: $1
Description: $2 (static, MinGW-w64)
Version: $3
Libs: -L\${libdir} $4
Cflags: -I\${includedir}${5:+ $5}
EOF
}

static_lib() {
    local out=$1 src=$2 cflags=$3 objdir
    shift 3
    objdir=$work/$(basename "$out" .a)
    mkdir -p "$objdir"
    printf '%s\n' "$@" | xargs -P "$jobs" -I{} sh -c \
        "echo \"$cc $cflags -c $src/{}\"; $cc $cflags -c \"$src/{}\" -o \"$objdir/\$(basename {} .c).o\""
    rm -f "$out"
    "$ar" rcs "$out" "$objdir"/*.o
}

cmake_build() {
    local name=$1 src=$2
    shift 2
    cmake -S "$src" -B "$work/$name" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVESTREL_WINDOWS_DEPS="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@"
    cmake --build "$work/$name" -j "$jobs"
    cmake --install "$work/$name"
}

build_zlib() {
    local src=$sources/zlib
    static_lib "$prefix/lib/libz.a" "$src" "-O2 -DNDEBUG" \
        adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c gzread.c gzwrite.c \
        infback.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c
    cp "$src/zlib.h" "$src/zconf.h" "$prefix/include/"
    local version
    version=$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$src/zlib.h")
    pkg_config_file zlib "zlib compression library" "$version" "-lz" ""
}

build_libpng() {
    # Hardware optimizations are ARM, MIPS and PowerPC code; none applies.
    cmake_build libpng "$sources/libpng1.6" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF \
        -DPNG_TESTS=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF -Dld-version-script=OFF
}

build_giflib() {
    local src=$sources/giflib
    # The library's files as Debian's libgif has them (quantize.c too).
    static_lib "$prefix/lib/libgif.a" "$src" "-O2 -DNDEBUG -Wall" \
        dgif_lib.c egif_lib.c gifalloc.c gif_err.c gif_font.c gif_hash.c openbsd-reallocarray.c quantize.c
    cp "$src/gif_lib.h" "$prefix/include/"
}

build_allegro() {
    # The patches apply to a copy, so that the unpacked sources stay
    # Debian's for any other build that uses them.
    local src=$work/allegro4.4-src patch
    cp -a "$sources/allegro4.4" "$src"
    for patch in "$repo"/patches/allegro4.4/*.patch; do
        echo "applying $(basename "$patch")"
        patch -d "$src" -p1 --batch --forward --no-backup-if-mismatch <"$patch"
    done
    # The optional add-ons, examples, tools, tests and documentation are
    # left out: only the core library is linked.
    cmake_build allegro "$src" -DSHARED=OFF -DWANT_EXAMPLES=OFF -DWANT_TOOLS=OFF -DWANT_TESTS=OFF \
        -DWANT_DOCS=OFF -DWANT_ALLEGROGL=OFF -DWANT_LOADPNG=OFF -DWANT_LOGG=OFF -DWANT_JPGALLEG=OFF
    local version
    version=$(sed -n 's/^#define ALLEGRO_VERSION_STR *"\(.*\)"/\1/p' "$src/include/allegro/base.h")
    # pkg-config cannot tell a static-only library's needs apart, so the
    # Windows libraries it needs are in Libs; ALLEGRO_STATICLINK tells the
    # headers not to expect a DLL. A console program also needs
    # -DALLEGRO_USE_CONSOLE (else the library's WinMain is expected).
    pkg_config_file allegro "Allegro 4.4 game programming library" "$version" \
        "-lalleg -lkernel32 -luser32 -lgdi32 -lcomdlg32 -lole32 -ldinput -lddraw -ldxguid -lwinmm -ldsound" \
        "-DALLEGRO_STATICLINK"
}

build_googletest() {
    # gtest_disable_pthreads: googletest then uses Windows' own threads,
    # and the library and its users agree on GTEST_HAS_PTHREAD (the -posix
    # compiler would otherwise have it built with pthreads and leave the
    # users' headers guessing).
    cmake_build googletest "$sources/googletest" -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON \
        -Dgtest_disable_pthreads=ON
}

start=$SECONDS
step zlib build_zlib
step libpng build_libpng
step giflib build_giflib
step allegro build_allegro
step googletest build_googletest
header_only
echo "$want" >"$stamp_file"
echo "build-windows-deps: all built in $((SECONDS - start)) s into $prefix"

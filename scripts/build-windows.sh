#!/usr/bin/env bash
# `make windows`: both programs cross-built for 64-bit Windows with
# MinGW-w64, linked statically (no DLL beside them), and packed with a
# README for Windows users and the licence texts of everything linked in:
#
#   dist/vestrel-<version>-win64.zip
#
# The libraries come from Debian's source packages, built once into
# build-windows/deps (scripts/build-windows-deps.sh); the programs are
# built in build-windows/release. Environment: JOBS (default 2).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
jobs=${JOBS:-2}
deps=$repo/build-windows/deps
tree=$repo/build-windows/release

scripts/build-windows-deps.sh "$deps"
cmake -S . -B "$tree" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DVESTREL_WINDOWS_DEPS="$deps" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVESTREL_BENCH=OFF -DVESTREL_E2E=OFF >"$tree.configure.log" 2>&1 ||
  { tail -n 40 "$tree.configure.log"; exit 1; }
cmake --build "$tree" -j "$jobs" --target vestrel vestrel-export >"$tree.build.log" 2>&1 ||
  { tail -n 60 "$tree.build.log"; exit 1; }

# Nothing but Windows' own DLLs may be needed beside the programs.
for exe in "$tree/vestrel.exe" "$tree/vestrel-export.exe"; do
  x86_64-w64-mingw32-strip "$exe"
  outside=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\tDLL Name: //p' |
            grep -viE '^(kernel32|user32|gdi32|comdlg32|ole32|dinput|ddraw|winmm|dsound|msvcrt|advapi32|shell32)\.dll$' || true)
  [[ -z "$outside" ]] || { echo "$exe needs DLLs that Windows does not have: $outside"; exit 1; }
done

version=$(sed -n 's/^project(vestrel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=vestrel-$version-win64
stage=$repo/build-windows/$name
rm -rf "$stage"
mkdir -p "$stage/licences"
cp "$tree/vestrel.exe" "$tree/vestrel-export.exe" "$stage/"
sed "s/@VERSION@/$version/g" dist/windows/README.txt | sed 's/$/\r/' >"$stage/README.txt"
sources=$repo/build-deps/sources
licence() { sed 's/$/\r/' "$2" >"$stage/licences/$1.txt"; }
licence allegro "$sources/allegro4.4/docs/txt/license.txt"
licence zlib "$sources/zlib/LICENSE"
licence libpng "$sources/libpng1.6/LICENSE"
licence giflib "$sources/giflib/COPYING"
licence nlohmann-json /usr/share/doc/nlohmann-json3-dev/copyright
licence cli11 /usr/share/doc/libcli11-dev/copyright
licence gcc-runtime /usr/share/doc/gcc-mingw-w64-base/copyright
licence mingw-w64-runtime /usr/share/doc/mingw-w64-common/copyright

mkdir -p dist
rm -f "dist/$name.zip"
(cd "$repo/build-windows" && zip -qr -X "$repo/dist/$name.zip" "$name")
echo "dist/$name.zip: $(du -k "dist/$name.zip" | cut -f1) KiB"
ls -l "$stage"/*.exe | awk '{print "  " $NF ": " $5 " bytes"}'

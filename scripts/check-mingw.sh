#!/usr/bin/env bash
# Compiles every file of the core (loader, palette, decoder, writers and
# the Windows platform layer) and of the exporter with the MinGW-w64 cross
# compiler, as a check of syntax and types: the code that both programs
# share must stay plain C++ that Windows builds. Nothing is linked here;
# `make windows` builds the programs in full.
#
# The outside headers it needs are portable C and C++ headers (zlib,
# libpng, giflib, nlohmann-json, CLI11): the Linux copies serve, linked
# one by one into an include folder of their own, so that no other Linux
# header is ever seen by the cross compiler. The C library's printf on
# Windows knows no %zu; MinGW's own, which __USE_MINGW_ANSI_STDIO selects
# (as the Windows build does), prints exactly what glibc prints.
set -euo pipefail
cd "$(dirname "$0")/.."
CXX=${MINGW_CXX:-x86_64-w64-mingw32-g++-posix}
command -v "$CXX" >/dev/null || { echo "$CXX missing (package g++-mingw-w64-x86-64)"; exit 1; }

work=$(mktemp -d /tmp/vestrel-mingw.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/include" "$work/layers"
for header in zlib.h zconf.h png.h pngconf.h pnglibconf.h gif_lib.h; do
  ln -s "/usr/include/$header" "$work/include/$header"
done
ln -s /usr/include/nlohmann "$work/include/nlohmann"
ln -s /usr/include/CLI "$work/include/CLI"
version=$(sed -n 's/^project(vestrel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
sed "s/@PROJECT_VERSION@/$version/" src/version.h.in >"$work/include/version.h"
# The files that the build compiles into the exporter (vestrel_embed in
# src/export/CMakeLists.txt), as the same script writes them: catalogue.css
# as embedded/catalogue_css.h, and so on.
mkdir -p "$work/include/embedded"
for file in src/export/catalogue/*.css src/export/catalogue/*.js; do
  symbol=$(basename "$file" | tr . _)
  cmake -DEMBED_IN="$file" -DEMBED_OUT="$work/include/embedded/$symbol.h" -DEMBED_SYMBOL="$symbol" -P cmake/embed.cmake
done
# The layers' include roots, as the build makes them.
for layer in core lec encoders export cli; do ln -s "$PWD/src/$layer" "$work/layers/$layer"; done

files=(src/core/*.cpp src/lec/*.cpp src/encoders/*.cpp src/export/*.cpp src/cli/*.cpp)
failed=0
checked=0
for f in "${files[@]}"; do
  [[ $f == */platform_posix.cpp ]] && continue
  if ! "$CXX" -std=c++20 -fsyntax-only -Wall -Wextra -Wshadow -Werror -D__USE_MINGW_ANSI_STDIO=1 \
       -I"$work/layers" -I"$work/include" "$f"; then
    echo "FAILED: $f"
    failed=1
  fi
  checked=$((checked + 1))
done
[[ $failed -eq 0 ]] && echo "$checked files of the core and the exporter compile for Windows"
exit $failed

#!/usr/bin/env bash
# `make test-windows`: the Windows build tested under Wine.
#   1. the libraries for Windows from Debian's sources, built once
#      (scripts/build-windows-deps.sh, build-windows/deps);
#   2. the programs and their unit tests cross-built (build-windows/test);
#   3. a Linux build of the same sources to compare with
#      (build-windows/native): vestrel, vestrel-export, the demo file and
#      generated LEC files;
#   4. tests/windows/windows_tests.sh in a fresh Wine prefix and X server.
# Environment: JOBS (default 2).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-2}
deps=$PWD/build-windows/deps
wintree=build-windows/test
native=build-windows/native

source scripts/quiet.sh

echo "== Windows libraries (built once)"
scripts/build-windows-deps.sh "$deps"

echo "== Cross-build: both programs and the unit tests"
mkdir -p "$wintree" "$native"
# Each unit test runs whole under Wine, within ten minutes.
quiet "$wintree/configure.log" cmake -S . -B "$wintree" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DVESTREL_WINDOWS_DEPS="$deps" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DVESTREL_E2E=OFF \
  -DVESTREL_BENCH=OFF "-DCMAKE_CROSSCOMPILING_EMULATOR=timeout;600;wine"
quiet "$wintree/build.log" cmake --build "$wintree" -j "$jobs"

echo "== Linux build to compare with"
quiet "$native/configure.log" cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DVESTREL_BENCH=OFF
quiet "$native/build.log" cmake --build "$native" -j "$jobs" --target vestrel vestrel-export demo write_fuzz_seeds
rm -rf "$native/seeds"
mkdir -p "$native/seeds"
"$native/write_fuzz_seeds" "$native/seeds" >/dev/null

echo "== Under Wine"
tests/windows/windows_tests.sh "$native" "$wintree" "$native/seeds/lec"

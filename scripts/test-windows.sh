#!/usr/bin/env bash
# `make test-windows`: the Windows build tested under Wine.
#   1. the libraries for Windows from Debian's sources, built once (the
#      workflow preset windows-deps, into build-windows/deps);
#   2. the programs and their unit tests cross-built (preset windows-test,
#      build-windows/test);
#   3. a Linux build of the same sources to compare with (preset
#      windows-native, build-windows/native): vestrel, vestrel-export,
#      vestrel-import, the demo file and generated LEC files;
#   4. tests/windows/windows_tests.sh in a fresh Wine prefix and X server.
# Environment: JOBS (default 2).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-2}
source scripts/quiet.sh
mkdir -p build-deps build-windows/native

echo "== Windows libraries (built once)"
quiet build-deps/windows.log cmake --workflow --preset windows-deps
for preset in windows-test windows-native; do
  echo "== $preset"
  quiet build-windows/$preset.configure.log cmake --preset $preset
  quiet build-windows/$preset.build.log cmake --build --preset $preset -j "$jobs"
done
native=build-windows/native
rm -rf "$native/seeds"
mkdir -p "$native/seeds"
"$native/write_fuzz_seeds" "$native/seeds" >/dev/null

echo "== Under Wine"
tests/windows/windows_tests.sh "$native" build-windows/test "$native/seeds/lec"

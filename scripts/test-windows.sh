#!/usr/bin/env bash
# `make test-windows`: the Windows build tested under Wine.
#   1. the libraries for Windows from Debian's sources, built once (the
#      workflow preset windows-deps, into build-windows/deps);
#   2. the web page, which the installer holds: build-web/vestrel.html,
#      which `make test` has built, brought up to date (a build without
#      the configure steps of the workflow presets, which cost some 20 s
#      when nothing changed), or built when it is not there;
#   3. the programs and their unit tests cross-built, and the installer of
#      the programs and the page made of them (preset windows-test,
#      build-windows/test);
#   4. the Linux programs to compare with, from the normal build's tree
#      (build-test, which `make test` has built already; the build preset
#      windows-native builds only what is compared): vestrel,
#      vestrel-export, vestrel-import, the demo file and generated LEC
#      files;
#   5. tests/windows/windows_tests.sh in a fresh Wine prefix and X server.
# Environment: JOBS (default 2).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-2}
source scripts/quiet.sh
mkdir -p build-deps build-windows build-test

step "Windows libraries (built once)"
quiet build-deps/windows.log cmake --workflow --preset windows-deps
step "The web page (build-web)"
mkdir -p build-web
if [[ -f build-deps/web/CMakeCache.txt && -f build-web/CMakeCache.txt ]]; then
    quiet build-deps/web-update.log cmake --build --preset web-deps
    quiet build-web/update.log cmake --build --preset web
else
    quiet build-deps/web.log cmake --workflow --preset web-deps
    quiet build-web/build.log cmake --workflow --preset web
fi
step "windows-test"
quiet build-windows/windows-test.configure.log cmake --preset windows-test
quiet build-windows/windows-test.build.log cmake --build --preset windows-test -j "$jobs"
step "The Linux programs to compare with (build-test)"
quiet build-test/windows-native.configure.log cmake --preset dev
quiet build-test/windows-native.build.log cmake --build --preset windows-native -j "$jobs"
native=build-test
rm -rf "$native/seeds"
mkdir -p "$native/seeds"
"$native/write_fuzz_seeds" "$native/seeds" >/dev/null

step "Under Wine"
tests/windows/windows_tests.sh "$native" build-windows/test "$native/seeds/lec"

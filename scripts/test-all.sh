#!/usr/bin/env bash
# Everything `make test` (and so CI) runs, failing on any failure, each
# tree a preset of CMakePresets.json:
#   0. the layer check: the core includes nothing above it (check-layers.sh);
#   1. the unit tests built with AddressSanitizer and UndefinedBehaviorSanitizer
#      (preset asan; -fno-sanitize-recover=all, leaks detected; the end-to-end
#      tests, which drive a real X display, are left out there);
#   2. each of the eight fuzz targets over its seed corpus and then briefly:
#      FUZZ_TIME=30 seconds each (scripts/fuzz.sh, preset fuzz; `make fuzz
#      FUZZ_TIME=N` runs them longer);
#   3. the 32-bit tree (preset i386, under qemu-user with UBSan): every unit
#      test, and every fuzz input of step 2 replayed with the answer of the
#      64-bit ASan tree (scripts/test-32bit.sh);
#   4. the web page, build-web/vestrel.html (`make web`'s presets), which
#      the normal build's tests open in a browser;
#   5. the normal build and its CTest tests (preset dev, build-test: `make
#      run` builds in build/ without tests): the tests that run the
#      programs, and windows_compile (the libraries and the command-line
#      programs compiled for Windows: this preset alone turns it on, with
#      VESTREL_WINDOWS_COMPILE_CHECK); the unit tests, which ran in steps 1 and 3, are left out
#      there. Last, so that the last lines printed are CTest's summary.
# Environment: JOBS (default 2).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-2}
source scripts/quiet.sh
mkdir -p build-asan build-deps build-web build-test

step "Layers"
scripts/check-layers.sh

step "Sanitizer build (ASan + UBSan): unit tests"
quiet build-asan/configure.log cmake --preset asan
quiet build-asan/build.log cmake --build --preset asan -j "$jobs"
quiet build-asan/ctest.log ctest --preset asan -j "$jobs"
grep -E 'tests passed|tests failed' build-asan/ctest.log

step "Fuzzing: seeds, then 30 s per target"
FUZZ_TIME=30 JOBS=$jobs scripts/fuzz.sh

step "The 32-bit build: unit tests, and every fuzz input against the 64-bit answers"
JOBS=$jobs scripts/test-32bit.sh

step "The web page (build-web/vestrel.html), for its test in the normal build"
quiet build-deps/web.log cmake --workflow --preset web-deps
quiet build-web/build.log cmake --workflow --preset web

step "Normal build: the programs, and the tests that run them"
quiet build-test/configure.log cmake --preset dev
quiet build-test/build.log cmake --build --preset dev -j "$jobs"
# WINDOWS_BUILD_FOLLOWS=1 (set by CI, whose next step is make test-windows,
# which builds every source for Windows and runs the tests there): the
# compile check for Windows would compile the same sources once more.
ctest --preset dev -j "$jobs" ${WINDOWS_BUILD_FOLLOWS:+--exclude-regex '^windows_compile$'}

#!/usr/bin/env bash
# Everything `make test` (and so CI) runs, failing on any failure:
#   0. the layer check: the core includes nothing above it (check-layers.sh),
#      and the core and the exporter compile for Windows (check-mingw.sh);
#   1. the unit tests built with AddressSanitizer and UndefinedBehaviorSanitizer
#      (build-asan; -fno-sanitize-recover=all, leaks detected; the end-to-end
#      tests, which drive a real X display, are left out there);
#   2. each of the four fuzz targets over its seed corpus and then briefly:
#      FUZZ_TIME=30 seconds each (scripts/fuzz.sh, build-fuzz; `make fuzz
#      FUZZ_TIME=N` runs them longer);
#   3. the web page, build-web/vestrel.html (scripts/build-web.sh), which
#      the normal build's tests open in a browser;
#   4. the normal build and every CTest test (build-test, a tree of its own:
#      `make run` builds in build/ without tests), last, so that the last
#      lines printed are CTest's summary of that run.
# Environment: JOBS (default 2).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-2}

source scripts/quiet.sh

echo "== Layers"
scripts/check-layers.sh
echo "== The core and the exporter for Windows (MinGW-w64, syntax and types)"
scripts/check-mingw.sh

echo "== Sanitizer build (ASan + UBSan): unit tests"
mkdir -p build-asan
quiet build-asan/configure.log cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVESTREL_SANITIZE=ON -DVESTREL_BENCH=OFF -DVESTREL_E2E=OFF -DBUILD_TESTING=ON
quiet build-asan/build.log cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  quiet build-asan/ctest.log ctest --test-dir build-asan -LE e2e --output-on-failure -j "$jobs"
grep -E 'tests passed|tests failed' build-asan/ctest.log

echo "== Fuzzing: seeds, then 30 s per target"
FUZZ_TIME=30 FUZZ_BUILD=build-fuzz JOBS=$jobs scripts/fuzz.sh

echo "== The web page (build-web/vestrel.html), for its test in the normal build"
mkdir -p build-web
JOBS="$jobs" quiet build-web/build.log scripts/build-web.sh

echo "== Normal build: every test"
mkdir -p build-test
quiet build-test/configure.log cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBUILD_TESTING=ON -DVESTREL_E2E=ON -DVESTREL_BENCH=ON -DVESTREL_SANITIZE=OFF
quiet build-test/build.log cmake --build build-test -j "$jobs"
ctest --test-dir build-test --output-on-failure -j "$jobs"

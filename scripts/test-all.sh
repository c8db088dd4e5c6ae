#!/usr/bin/env bash
# Everything `make test` (and so CI) runs, failing on any failure, each
# tree a preset of CMakePresets.json:
#   0. the layer check: the core includes nothing above it (check-layers.sh);
#   1. the unit tests built with AddressSanitizer and UndefinedBehaviorSanitizer
#      (preset asan; -fno-sanitize-recover=all, leaks detected; the end-to-end
#      tests, which drive a real X display, are left out there);
#   2. each of the five fuzz targets over its seed corpus and then briefly:
#      FUZZ_TIME=30 seconds each (scripts/fuzz.sh, preset fuzz; `make fuzz
#      FUZZ_TIME=N` runs them longer);
#   3. the 32-bit tree (preset i386, under qemu-user with UBSan): every unit
#      test, and every fuzz input of step 2 replayed with the answer of the
#      64-bit ASan tree (scripts/test-32bit.sh); the tree is built during
#      step 2, on the core that the fuzzer leaves idle;
#   4. the web page, build-web/vestrel.html (`make web`'s presets), which
#      the normal build's tests open in a browser;
#   5. the normal build and every CTest test (preset dev, build-test: `make
#      run` builds in build/ without tests), among them windows_compile (the
#      core and the exporter compiled for Windows), last, so that the last
#      lines printed are CTest's summary of that run.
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

step "Fuzzing: seeds, then 30 s per target; the 32-bit tree built beside it"
# The fuzzer runs one target at a time, on one core: the 32-bit tree builds
# on the other one meanwhile, one job at a time (which takes about as long).
mkdir -p build-i386
JOBS=1 scripts/test-32bit.sh build >build-i386/beside-fuzzing.log 2>&1 &
beside=$!
if ! FUZZ_TIME=30 JOBS=$jobs scripts/fuzz.sh; then
  wait "$beside" || true  # a build: it ends by itself, and its compilers with it
  exit 1
fi
if ! wait "$beside"; then
  cat build-i386/beside-fuzzing.log
  exit 1
fi

step "The 32-bit build: unit tests, and every fuzz input against the 64-bit answers"
JOBS=$jobs scripts/test-32bit.sh

step "The web page (build-web/vestrel.html), for its test in the normal build"
quiet build-deps/web.log cmake --workflow --preset web-deps
quiet build-web/build.log cmake --workflow --preset web

step "Normal build: every test"
quiet build-test/configure.log cmake --preset dev
quiet build-test/build.log cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs"

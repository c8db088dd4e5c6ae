#!/usr/bin/env bash
# The 32-bit build (preset i386, cmake/i386-linux.cmake) against the
# 64-bit one: the page runs the core as 32-bit WebAssembly, where sizes
# have 32 bits, and it must answer every file as the native programs do.
#   1. every unit test of the 32-bit tree, under ASan and UBSan;
#   2. every fuzz input (each target's seeds and the corpus the fuzzer
#      has kept) replayed through the 32-bit and the 64-bit replay
#      programs (fuzz/replay_main.cpp): each input must finish within
#      the time bound (a hang fails) and give the 64-bit tree's answer.
# Run after scripts/fuzz.sh (the seeds and corpora in build-fuzz) and
# after the ASan tree is built (build-asan, the 64-bit answers).
# Environment: JOBS (default 2).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-2}
source scripts/quiet.sh
mkdir -p build-i386

quiet build-i386/configure.log cmake --preset i386
quiet build-i386/build.log cmake --build --preset i386 -j "$jobs"
quiet build-i386/ctest.log ctest --preset i386 -j "$jobs"
grep -E 'tests passed|tests failed' build-i386/ctest.log

# The 32-bit programs run through the tree's emulator (the preset's).
emulator=$(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' build-i386/CMakeCache.txt)
seeds=build-fuzz/fuzz-seeds
declare -A seed_dir=([load]=lec [decode]=lec [viewer]=viewer [export]=export [import]=import [index_json]=index_json
  [folder]=folder [command_line]=command_line)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# A hang in the 32-bit build is what this step exists to catch: each input
# is bounded (replay_main.cpp); a bound of 20 s leaves room for the
# sanitizers on a busy machine, where the slowest input takes well under 1 s.
# One replay, "TARGET:BITS", its answers in build-i386/replay_TARGET.BITS;
# the sixteen run JOBS at a time.
replay() {
  local target=${1%:*} bits=${1#*:}
  local inputs=("$seeds/${seed_dir[$target]}")
  [[ -d build-fuzz/corpus/fuzz_$target ]] && inputs+=("build-fuzz/corpus/fuzz_$target")
  local run=(build-asan/fuzz/replay_$target)
  [[ $bits == 32 ]] && run=($emulator build-i386/fuzz/replay_$target)
  "${run[@]}" --seconds 20 "${inputs[@]}" >"build-i386/replay_$target.$bits" 2>"build-i386/replay_$target.$bits.err"
}
targets=(load decode viewer export import index_json folder command_line)
replays=()
for target in "${targets[@]}"; do replays+=("$target:64" "$target:32"); done
each_at_once "$jobs" replay "${replays[@]}"
failed=0
for target in "${targets[@]}"; do
  for bits in 64 32; do
    if ((call_status[$target:$bits] != 0)); then
      tail -n 20 "build-i386/replay_$target.$bits.err"
      echo "FAILED: replay_$target, $bits-bit, on an input (see build-i386/replay_$target.$bits.err)"
      failed=1
      continue 2
    fi
  done
  if ! diff "build-i386/replay_$target.64" "build-i386/replay_$target.32" >"build-i386/replay_$target.diff"; then
    head -n 10 "build-i386/replay_$target.diff"
    echo "FAILED: replay_$target: the 32-bit build answers $(grep -c '^>' "build-i386/replay_$target.diff") inputs otherwise"
    failed=1
    continue
  fi
  echo "   replay_$target: $(wc -l <"build-i386/replay_$target.32") inputs, the same answers on 32 and 64 bits"
done
exit $failed

#!/usr/bin/env bash
# Builds the eight libFuzzer targets with clang (ASan + UBSan), writes their
# seed corpora, runs each target once over its seeds and then fuzzes it for
# FUZZ_TIME seconds, JOBS targets at a time. Fails on any finding (crash,
# sanitizer report, broken invariant, hang, oversized allocation); the
# input that caused it is left in $build/findings. Prints per target the
# runs, the executions per second and the corpus size.
#
#   scripts/fuzz.sh                    (60 s per target)
#   FUZZ_TIME=600 scripts/fuzz.sh      (make fuzz FUZZ_TIME=600)
#
# Environment: FUZZ_TIME (seconds per target; its one default, 60, is
# here), JOBS (build jobs and targets fuzzed at once, default 2). The
# build is the preset fuzz (build-fuzz); the corpora grow in
# build-fuzz/corpus from run to run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_TIME:-60}
build=build-fuzz
jobs=${JOBS:-2}
targets=(fuzz_load fuzz_decode fuzz_viewer fuzz_export fuzz_import fuzz_index_json fuzz_folder fuzz_command_line)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" >/dev/null

seeds="$build/fuzz-seeds"
rm -rf "$seeds"
mkdir -p "$seeds" "$build/findings"
"$build/write_fuzz_seeds" "$seeds"
# Each target's seeds, in the framing it reads (fuzz/write_seeds.cpp).
declare -A seed_dir=([fuzz_load]=lec [fuzz_decode]=lec [fuzz_viewer]=viewer [fuzz_export]=export [fuzz_import]=import
  [fuzz_index_json]=index_json [fuzz_folder]=folder [fuzz_command_line]=command_line)

# Limits that turn a hang or a runaway allocation into a finding. The
# targets lower the decoder's pixel cap to 64 Ki pixels (fuzz_support.h):
# a costume's bitmaps, a sheet and the index of a 16 KiB file all stay
# far below 64 MiB, so no single allocation may reach it.
common=(-timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=64 -max_len=16384 -print_final_stats=1)
# Two frames of each allocation's stack: recording a full one took a sixth
# of fuzz_export's time. A finding's input replays with the full stack
# (ASAN_OPTIONS unset to this script's caller's own).
# A quarantine of 16 MiB, not 256: freed memory stays out of use for far
# longer than one input's work (a few MiB at most, under the 64 MiB
# allocation limit), so a use after free is still found, and memory is
# reused while it is still in the cache. fuzz_export ran 30% faster with it,
# in 92 MB where it took 450.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:malloc_context_size=2:quarantine_size_mb=16}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# One target's run, its report in $build/$target.report: the seeds once,
# then FUZZ_TIME seconds. A finding makes its status non-zero.
fuzz_target() {
  local target=$1 corpus="$build/corpus/$1" log="$build/$1.log" report="$build/$1.report"
  local opts=("${common[@]}" -artifact_prefix="$build/findings/$target-")
  local target_seeds="$seeds/${seed_dir[$target]}"
  mkdir -p "$corpus"
  {
    echo "== $target: every seed once, then fuzzing for ${seconds}s"
    if ! "$build/fuzz/$target" "${opts[@]}" -runs=0 "$target_seeds" >"$log" 2>&1; then
      tail -n 40 "$log"; echo "FINDING in $target on the seed corpus (log: $log)"; return 1
    fi
    if ! "$build/fuzz/$target" "${opts[@]}" -max_total_time="$seconds" "$corpus" "$target_seeds" >"$log" 2>&1; then
      tail -n 40 "$log"; echo "FINDING in $target (log: $log, input in $build/findings)"; return 1
    fi
    local runs rate
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    echo "   $target: no finding; ${runs:-?} runs, ${rate:-?} executions per second, corpus $(ls "$corpus" | wc -l) files"
  } >"$report" 2>&1
}

# The targets are independent (each its own corpus and log): JOBS of them
# fuzz at once; the reports come out in the targets' order.
source scripts/quiet.sh
each_at_once "$jobs" fuzz_target "${targets[@]}"
failed=0
for target in "${targets[@]}"; do
  cat "$build/$target.report"
  ((call_status[$target] == 0)) || failed=1
done
exit $failed

#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them; the program ends with the
# table of ratios to the baselines measured in the same run (docs/benchmarks.md).
# Exits 2 when a goal is missed.
#
# The repetitions of all benchmarks are interleaved at random, so that a
# change in the load of the machine falls on baselines and measures alike.
# The build is the preset bench (build-bench). Environment: BENCH_REPETITIONS
# (default 5), BENCH_FILTER (a benchmark name pattern, default all, for
# the native benchmarks),
# JOBS (default 2). The load benchmark writes a 256 MiB file under /tmp
# and removes it at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-bench
reps=${BENCH_REPETITIONS:-5}
jobs=${JOBS:-2}

cmake --preset bench >/dev/null
cmake --build --preset bench -j "$jobs" >/dev/null
status=0
"$build/bench/vestrel_bench" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
  --benchmark_enable_random_interleaving=true --benchmark_filter="${BENCH_FILTER:-.}" \
  --benchmark_out="$build/bench.json" --benchmark_out_format=json || status=$?

# The web page in headless Chromium against the same work natively
# (bench/web_bench.py): the page is built first (make web's steps), then
# its copy with the benchmark's entry points. Its two files take 270 MiB
# under /tmp while it runs; then the page's long tasks on a large file,
# which with its edited copy takes 480 MiB there.
echo
make -s web JOBS="$jobs" >/dev/null
cmake --build --preset web -j "$jobs" --target bench_page >/dev/null
web=0
/usr/bin/python3 bench/web_bench.py "$build/bench/vestrel_web_bench" build-web/vestrel-bench.html "$reps" || web=$?
exit $((status > web ? status : web))

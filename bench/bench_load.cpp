// (b) Loading, unmasking and indexing a 256 MiB file of 4096 costumes,
// against reading the same file into memory with fread.
// (c) Unmasking alone, against memcpy of a buffer of the same size.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_support.h"
#include "lec/lecfile.h"

namespace {

// Empty until big_file has made the file; afterwards it holds the path, for later calls and for
// removal at exit.
std::string temp_path;

void remove_temp_file() {
    if (!temp_path.empty()) std::remove(temp_path.c_str());
}

// The big file of bench_files.cpp, written once under /tmp and removed at
// the end of the run.
const std::string &big_file() {
    // The file is built once per process, so both load benchmarks read the same one.
    if (!temp_path.empty()) return temp_path;
    char name[] = "/tmp/vestrel-bench-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    // Only the unique name is kept; write_big_file is given the path to fill.
    close(fd);
    temp_path = name;
    // Registered once, so the file is removed at normal exit whichever benchmarks ran.
    std::atexit(remove_temp_file);
    if (!write_big_file(name)) std::abort();
    return temp_path;
}

// Size in bytes from the end position; it sizes the fread buffer and the bytes-processed figure.
long file_bytes(const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    const long n = std::ftell(f);
    std::fclose(f);
    return n;
}

}  // namespace

static void BM_Fread256MiB(benchmark::State &state) {
    const std::string &path = big_file();
    const size_t size = size_t(file_bytes(path));
    for (auto _ : state) {
        // Allocation, open, read and free are all inside the timed loop.
        auto *data = static_cast<uint8_t *>(std::malloc(size));
        FILE *f = std::fopen(path.c_str(), "rb");
        const size_t got = std::fread(data, 1, size, f);
        std::fclose(f);
        if (got != size) state.SkipWithError("short read");
        benchmark::DoNotOptimize(data);
        std::free(data);
    }
    state.SetBytesProcessed(int64_t(size) * state.iterations());
}
BENCHMARK(BM_Fread256MiB)->Unit(benchmark::kMillisecond);

static void BM_LoadAndIndex256MiB(benchmark::State &state) {
    bench_start();
    const std::string &path = big_file();
    const size_t size = size_t(file_bytes(path));
    for (auto _ : state) {
        LecFile file;
        Error error;
        if (!read_lec_file(path.c_str(), file, error)) state.SkipWithError("load failed");
        // The index must hold every costume the big file was built with, or the measure is of a
        // failed load.
        if (file.index.count != int32_t(kBigFileCostumes)) state.SkipWithError("wrong costume count");
    }
    state.SetBytesProcessed(int64_t(size) * state.iterations());
    state.counters["costumes"] = double(kBigFileCostumes);
}
BENCHMARK(BM_LoadAndIndex256MiB)->Unit(benchmark::kMillisecond);

namespace {
// 64 MiB: 64 << 20 = 67,108,864 bytes.
constexpr size_t kUnmaskBytes = size_t{64} << 20;
}

static void BM_Memcpy(benchmark::State &state) {
    // Both buffers are filled before timing, so the copy does not pay for first touches of their
    // pages.
    std::vector<uint8_t> src(kUnmaskBytes, 0x5A), dst(kUnmaskBytes, 0);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), kUnmaskBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(kUnmaskBytes) * state.iterations());
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

static void BM_Unmask(benchmark::State &state) {
    std::vector<uint8_t> buffer(kUnmaskBytes, 0x5A);
    for (auto _ : state) {
        // In place, on the same buffer every iteration, so no allocation or copy enters the time.
        unmask_buffer(buffer.data(), kUnmaskBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(kUnmaskBytes) * state.iterations());
}
BENCHMARK(BM_Unmask)->Unit(benchmark::kMillisecond);

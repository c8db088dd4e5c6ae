// The benchmark's own entry points into the web page's module: the loader
// and the decoder alone, the same work as the native programs' loader
// after the read, and their decoder (bench/web_bench.py times them). They
// are linked only into the benchmark's copy of the page,
// build-web/vestrel-bench.html, never into the page itself.
#include <emscripten/emscripten.h>

#include "core/error.h"
#include "document/document.h"

namespace {

Document bench_file;  // the file loaded for timing
Error bench_error;    // its last failure

}  // namespace

extern "C" {

// Loads size masked bytes at data (from vw_alloc; taken over): unmasks
// and indexes them, no survey. 0 after a failure.
EMSCRIPTEN_KEEPALIVE int vw_bench_load(uint8_t *data, double size) {
    return bench_file.adopt(ByteBuffer(data), size_t(size), "bench.lec", bench_error);
}

EMSCRIPTEN_KEEPALIVE int vw_bench_count() { return bench_file.costume_count(); }

// Decodes costume n into colour-map indices. 0 after a failure.
EMSCRIPTEN_KEEPALIVE int vw_bench_decode(int n) { return bench_file.decode(n, bench_error) != nullptr; }

// Its last failure's message.
EMSCRIPTEN_KEEPALIVE const char *vw_bench_error() {
    static std::string text;
    text = bench_error.explained();
    return text.c_str();
}

// Releases the file and the decoded images.
EMSCRIPTEN_KEEPALIVE void vw_bench_close() { bench_file.close(); }

}  // extern "C"

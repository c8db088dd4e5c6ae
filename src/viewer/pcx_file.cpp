// The viewer's one file writer: a slot's bitmap as a PCX file.
//
// It is a library of its own (vestrel_viewer_files) so that the viewer's
// fuzz target can link its own writer in its place, one that writes
// nothing: the viewer itself, its tests and its benchmark link this one.
#include "viewer/pcx_file.h"

#include <allegro.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

#include "core/whole_file.h"

namespace {

// The library's encoder writes through a PACKFILE; this one appends to a
// byte vector, so that the file itself is written by the core's
// whole-or-nothing writer, which checks every step of it. (The library's
// own file writer drops the failure of the last buffer's write when it
// closes the file: a small file on a full disk would pass as written.)
// The callbacks are called from C: a failed allocation must not throw
// through them, so it is caught and remembered, and the write reports EOF.
struct MemorySink {
    std::vector<uint8_t> bytes;
    bool failed = false;
};

long sink_fwrite(const void *p, long n, void *user) {
    auto *sink = static_cast<MemorySink *>(user);
    if (sink->failed) return 0;
    try {
        const auto *bytes = static_cast<const uint8_t *>(p);
        sink->bytes.insert(sink->bytes.end(), bytes, bytes + n);
    } catch (const std::bad_alloc &) {
        sink->failed = true;
        return 0;
    }
    return n;
}

int sink_putc(int c, void *user) {
    const uint8_t byte = static_cast<uint8_t>(c);
    return sink_fwrite(&byte, 1, user) == 1 ? byte : EOF;
}

int sink_fclose(void *) { return 0; }
int sink_getc(void *) { return EOF; }
int sink_ungetc(int, void *) { return EOF; }
long sink_fread(void *, long, void *) { return 0; }
int sink_fseek(void *, int) { return -1; }
int sink_feof(void *) { return 0; }
int sink_ferror(void *user) { return static_cast<MemorySink *>(user)->failed; }

PACKFILE_VTABLE memory_vtable = {sink_fclose, sink_getc,  sink_ungetc, sink_fread, sink_putc,
                                 sink_fwrite, sink_fseek, sink_feof,   sink_ferror};

}  // namespace

bool write_bitmap_pcx(const std::string &path, BITMAP *bmp, Error &error) {
    MemorySink sink;
    PACKFILE *f = pack_fopen_vtable(&memory_vtable, &sink);
    if (!f) return fail(error, "out of memory");
    const bool ok = save_pcx_pf(f, bmp, nullptr) == 0 && pack_ferror(f) == 0 && !sink.failed;
    pack_fclose(f);
    if (!ok) return fail(error, sink.failed ? "out of memory" : "the PCX encoder failed");
    return write_file_whole(path, sink.bytes, error);
}

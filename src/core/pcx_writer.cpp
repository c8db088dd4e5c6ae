#include "core/pcx_writer.h"

#include <allegro.h>

#include <cstdio>

#include "core/error.h"
#include "core/whole_file.h"

namespace {

// The library's encoder writes through a PACKFILE; this one appends to a
// byte vector, so that the file itself is written by the core's
// whole-or-nothing writer, which checks every step of it. (The library's
// own file writer drops the failure of the last buffer's write when it
// closes the file: a small file on a full disk would pass as written.)
int sink_putc(int c, void *user) {
    static_cast<std::vector<uint8_t> *>(user)->push_back(static_cast<uint8_t>(c));
    return c & 0xFF;
}

long sink_fwrite(const void *p, long n, void *user) {
    const auto *bytes = static_cast<const uint8_t *>(p);
    static_cast<std::vector<uint8_t> *>(user)->insert(static_cast<std::vector<uint8_t> *>(user)->end(), bytes,
                                                       bytes + n);
    return n;
}

int sink_fclose(void *) { return 0; }
int sink_getc(void *) { return EOF; }
int sink_ungetc(int, void *) { return EOF; }
long sink_fread(void *, long, void *) { return 0; }
int sink_fseek(void *, int) { return -1; }
int sink_feof(void *) { return 0; }
int sink_ferror(void *) { return 0; }

PACKFILE_VTABLE memory_vtable = {sink_fclose, sink_getc,  sink_ungetc, sink_fread, sink_putc,
                                 sink_fwrite, sink_fseek, sink_feof,   sink_ferror};

}  // namespace

bool encode_pcx(BITMAP *bmp, std::vector<uint8_t> &out) {
    out.clear();
    PACKFILE *f = pack_fopen_vtable(&memory_vtable, &out);
    if (!f) return fail("out of memory");
    const bool ok = save_pcx_pf(f, bmp, nullptr) == 0 && pack_ferror(f) == 0;
    pack_fclose(f);
    return ok || fail("the PCX encoder failed");
}

bool write_pcx_whole(const std::string &path, BITMAP *bmp) {
    std::vector<uint8_t> bytes;
    return encode_pcx(bmp, bytes) && write_file_whole(path, bytes);
}

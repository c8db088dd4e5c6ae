/*
 * Backs the header's helpers: sinks that capture the viewer's fatal messages and alerts into two
 * file-local logs, and wrappers that load built files or run the core's decoder and outline on the
 * viewer's globals. A Recorder clears both logs and installs the sinks when built, and removes
 * them when destroyed. Its accessors read the shared logs directly, so two live Recorders would
 * see the same entries. Load and decode failures are passed to fatal_error, where a live Recorder
 * catches them.
 */
#include "test_support.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "viewer/bitmaps.h"
#include "viewer/headless.h"
#include "viewer/tables.h"
#include "viewer/viewer.h"

namespace {
std::vector<std::string> fatal_log;
std::vector<std::string> alert_log;

void record_fatal(const char *message) { fatal_log.emplace_back(message); }
// A null line is recorded as empty, so every entry keeps the "a|b|c" shape with three fields.
void record_alert(const char *a, const char *b, const char *c) {
    alert_log.push_back(std::string(a ? a : "") + "|" + (b ? b : "") + "|" + (c ? c : ""));
}
}  // namespace

void use_depth(int depth) {
    // Throwing stops the test here, before any bitmap is made without a running library.
    if (!start_headless_graphics(depth)) throw std::runtime_error("the graphics library did not start");
}

Recorder::Recorder() {
    fatal_log.clear();
    alert_log.clear();
    set_fatal_sink(record_fatal);
    set_alert_sink(record_alert);
}

Recorder::~Recorder() {
    // The logs keep their contents until the next Recorder clears them.
    set_fatal_sink(nullptr);
    set_alert_sink(nullptr);
}

const std::vector<std::string> &Recorder::fatals() const { return fatal_log; }
const std::vector<std::string> &Recorder::alerts() const { return alert_log; }

bool load_bytes(const lecb::Bytes &masked_file) {
    Error error;
    // The caller's bytes are copied because adopt takes the buffer. The document is always named
    // "test.lec".
    if (document.adopt(copy_to_buffer(masked_file.data(), masked_file.size()), masked_file.size(), "test.lec", error)) {
        return true;
    }
    fatal_error(error);
    return false;
}

LecFile lec_of(const lecb::Bytes &masked_file) {
    LecFile lec;
    Error error;
    if (!adopt_lec_buffer(copy_to_buffer(masked_file.data(), masked_file.size()), masked_file.size(), lec, error)) {
        // ADD_FAILURE rather than an assertion, so the function can still return; a file that does
        // not load comes back as a default LecFile.
        ADD_FAILURE() << "the built file does not load: " << error.text();
    }
    return lec;
}

bool decode_indices(BlockLocation costume_block, uint64_t pixel_cap) {
    Error error;
    if (decode_costume_indices(loaded_file().view(), costume_block, costume, error, pixel_cap)) return true;
    fatal_error(error);
    return false;
}

bool outline(BlockLocation costume_block, CostumeOutline &out) {
    Error error;
    if (outline_costume(loaded_file().view(), costume_block, out, error)) return true;
    fatal_error(error);
    return false;
}

lecb::Palette test_palette() {
    lecb::Palette p = lecb::ramp_palette();
    // With kMagentaColor 5, map_entry gives 8 * 5 + 3 = 43, and palette entry 43 becomes magenta.
    p[map_entry(kMagentaColor)] = lecb::Rgb{255, 0, 255};
    return p;
}

void release_all() {
    release_costume_bitmaps();
    // The bitmaps go first, then the pixels they were made from, then the file.
    costume.release_pixels();
    document.close();
}

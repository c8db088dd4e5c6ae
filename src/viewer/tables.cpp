/*
 * Defines the viewer's document, palette and costume, and passes load failures to an optional
 * fatal sink, which drops them while unset.
 */
#include "viewer/tables.h"

Document document;
RoomPalette room_palette;
Costume costume;

namespace {
FatalSink fatal_sink = nullptr;
}  // namespace

void fatal_error(const char *message) {
    if (fatal_sink) fatal_sink(message);
}

void fatal_error(const Error &error) { fatal_error(error.text().c_str()); }

void set_fatal_sink(FatalSink sink) { fatal_sink = sink; }

bool load_lec_file(const char *path) {
    Error error;
    if (document.open(path, error)) return true;
    fatal_error(error);
    return false;
}

bool load_room_palette(BlockLocation palette_block) {
    Error error;
    // Reads from the opened document's buffer, so load_lec_file must have succeeded first.
    if (load_room_palette(loaded_file().view(), palette_block, room_palette, error)) return true;
    fatal_error(error);
    return false;
}

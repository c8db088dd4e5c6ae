// Export of decoded images as PCX files in the current directory.
//
// A slot is written under its name from core/file_names.h, as c3_t0_i12.pcx
// (costume number, table, slot), through the library's PCX writer: the
// slot's bitmap as it stands, at 15 to 32 bits per pixel a 24-bit, three-plane
// PCX, written whole or not at all. Every key gives one alert after the
// last file, and it tells the truth about failures.
#include <allegro.h>

#include <cstdio>
#include <string>

#include "core/file_names.h"
#include "viewer/bitmaps.h"
#include "viewer/pcx_file.h"
#include "viewer/tables.h"
#include "viewer/viewer.h"

namespace {

void library_alert(const char *line1, const char *line2, const char *line3) {
    alert(line1, line2, line3, "OK", nullptr, 0, 0);
}

AlertSink current_alert = library_alert;

std::string slot_file_name(int table, int slot) {
    return image_file_name(selection.costume_index, table, slot, "pcx");
}

// Saves the valid slots of one table; counts the attempts and failures.
void save_table_slots(int table, int &tried, int &failed) {
    const CostumeTable &t = costume.tables[table];
    for (int i = 0; i < t.image_count; ++i) {
        if (!t.slots[i].valid) continue;
        ++tried;
        if (!save_slot(table, i)) ++failed;
    }
}

void confirm_walk(const char *saved, const char *not_saved, int tried, int failed) {
    if (failed == 0) {
        current_alert(nullptr, saved, nullptr);
        return;
    }
    char line[64];
    std::snprintf(line, sizeof line, "%d of %d images not saved", failed, tried);
    current_alert(nullptr, not_saved, line);
}

}  // namespace

void set_alert_sink(AlertSink sink) { current_alert = sink ? sink : library_alert; }

bool save_slot(int table, int slot) {
    // What went wrong is not shown: the confirmation names the one image
    // not saved, or counts them.
    Error error;
    return write_bitmap_pcx(slot_file_name(table, slot), slot_bitmap(table, slot), error);
}

void save_image() {
    // image_index names a valid slot whenever an image is shown.
    if (save_slot(selection.table_index, selection.image_index)) {
        current_alert(nullptr, "Image saved", nullptr);
        return;
    }
    const std::string name = slot_file_name(selection.table_index, selection.image_index);
    current_alert(nullptr, "Image not saved", name.c_str());
}

void save_table() {
    int tried = 0, failed = 0;
    save_table_slots(selection.table_index, tried, failed);
    confirm_walk("Table saved", "Table not saved", tried, failed);
}

void save_costume() {
    int tried = 0, failed = 0;
    // Table 15 never holds an image.
    for (int t = 0; t < kTableCount - 1; ++t) save_table_slots(t, tried, failed);
    confirm_walk("Costume saved", "Costume not saved", tried, failed);
}

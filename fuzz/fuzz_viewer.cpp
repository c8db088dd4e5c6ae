// Fuzz target: the viewer's loop on a LEC file and a key sequence, without
// a display.
//
// The input is a LEC file (unmasked, see fuzz_support.h) followed by up to
// 32 key bytes and one count byte:
//
//   [ LEC file ][ key 1 ... key N ][ N' ]      N = min(N' % 33, size - 1)
//
// Each key byte picks a scancode from kKeys (modulo its length): the ten
// keys the viewer acts on and a few it ignores. The target runs the pieces
// of run_viewer in its order (load when asked, compose when asked, then
// one key) on a memory back buffer and a memory window (every screen is
// drawn, the last one also stretched onto the window), with the export
// keys' writer replaced by one that writes nothing (below). After every
// load it checks what the loop relies on: the selection names a valid slot
// of a table with images of the costume in the index. It stops at Escape,
// after the last key, or at a false load (a fatal error, which a malformed
// file may well give).
#include <allegro.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lec/costume.h"
#include "fuzz_support.h"
#include "lec/lecfile.h"
#include "viewer/bitmaps.h"
#include "viewer/headless.h"
#include "viewer/pcx_file.h"
#include "viewer/tables.h"
#include "viewer/viewer.h"

namespace {

constexpr int kKeys[] = {KEY_PGDN, KEY_PGUP, KEY_UP,  KEY_DOWN, KEY_LEFT,  KEY_RIGHT, KEY_F10,
                         KEY_F11,  KEY_F12,  KEY_ESC, KEY_A,    KEY_SPACE, KEY_ENTER, KEY_F9};
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];
constexpr size_t kMaxKeys = 32;

BITMAP *back_buffer = nullptr;
BITMAP *window = nullptr;

void no_alert(const char *, const char *, const char *) {}


// What the loop relies on after a load and after every key: the costume is
// one of the index, the table holds images, and the image is a valid slot
// below the table's count with a bitmap of its size.
void check_selection() {
    const Selection &sel = selection;
    if (sel.costume_index < 0 || sel.costume_index >= loaded_file().index.count) __builtin_trap();
    if (sel.table_index < 0 || sel.table_index >= kTableCount) __builtin_trap();
    const CostumeTable &table = costume.tables[sel.table_index];
    if (!table_has_images(table)) __builtin_trap();
    if (sel.image_index < 0 || sel.image_index >= table.image_count) __builtin_trap();
    const ImageSlot &slot = table.slots[sel.image_index];
    const BITMAP *bmp = slot_bitmap(sel.table_index, sel.image_index);
    if (!slot.valid || !bmp || bmp->w != slot.width || bmp->h != slot.height) {
        __builtin_trap();
    }
}

// The picture a bitmap holds, row by row, for the replay's answer.
void note_bitmap(const BITMAP *bmp) {
    for (int y = 0; y < bmp->h; ++y) fuzz_note_bytes(bmp->line[y], size_t(bmp->w) * 4);
}

}  // namespace

// The export keys' writer, in place of the viewer's (this target does not
// link vestrel_viewer_files): writes nothing, and says it failed for images
// of odd width so that the confirmations of failures are reached too. (The
// PCX encoder is fuzz_export's: here it would take most of the time.)
bool write_bitmap_pcx(const std::string &path, BITMAP *bmp, Error &error) {
    if (!bmp || path.empty()) __builtin_trap();
    return bmp->w % 2 == 0 || fail(error, "odd width");
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // Each input's costumes stay small: the document's limits, which its
    // loads keep.
    document = Document(Limits{kFuzzPixelCap});
    // Memory bitmaps only, at 32 bits per pixel.
    if (!start_headless_graphics(32)) __builtin_trap();
    back_buffer = create_bitmap(kBackWidth, kBackHeight);
    window = create_bitmap(640, 480);
    if (!back_buffer || !window) __builtin_trap();
    set_alert_sink(no_alert);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const size_t key_count = std::min<size_t>(data[size - 1] % (kMaxKeys + 1), size - 1);
    const size_t file_size = size - 1 - key_count;
    const uint8_t *keys = data + file_size;

    viewer_reset();
    if (LecFile lec; fuzz_load(data, file_size, lec)) {
        document.adopt(std::move(lec), "fuzz.lec");
        for (size_t k = 0;; ++k) {
            if (viewer_flags.need_load && !viewer_load_costume()) {
                fuzz_note(~uint64_t{0});
                break;
            }
            check_selection();
            fuzz_note(uint64_t(selection.costume_index) | uint64_t(selection.table_index) << 24 |
                      uint64_t(selection.image_index) << 32);
            if (viewer_flags.need_redraw) {
                // The stretch onto the window does not depend on the input
                // and took nine tenths of the time: only the last screen of
                // a run is stretched, every one is drawn.
                if (k == key_count) {
                    compose_screen(back_buffer, selection, window);
                    note_bitmap(window);
                } else {
                    draw_back_buffer(back_buffer, selection);
                }
                viewer_flags.need_redraw = false;
            }
            if (k == key_count) break;
            if (viewer_handle_key(kKeys[keys[k] % kKeyCount]) == KeyAction::Exit) break;
            // A key that moved nothing leaves the selection as it was.
            if (!viewer_flags.need_load) check_selection();
        }
    }
    viewer_release();
    return 0;
}

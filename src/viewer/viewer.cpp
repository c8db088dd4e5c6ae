// The viewer loop and the costume selection.
//
// One turn per key: load the selected costume if needed, compose the
// screen if needed, empty the keyboard buffer, wait for a key, act on it.
// The window's close button (and Alt+F4, which a window manager turns into
// it) ends the loop as Escape does.
// Page Up and Page Down pick another costume; a costume without any table
// with images is skipped in the direction of the last move, and a run off
// either end of the index falls back to the costume shown before the key.
#include "viewer/viewer.h"

#include <allegro.h>

#include <atomic>

#include "viewer/bitmaps.h"
#include "viewer/tables.h"

Selection selection;
ViewerFlags viewer_flags;

void viewer_reset() {
    selection = Selection{};
    viewer_flags = ViewerFlags{};
    release_costume_bitmaps();
}

namespace {

// The costume load stops at the first table that lists slots at all, valid
// or not (a table with images may lie beyond it): such a costume is
// refused below rather than shown from a later table. This differs on
// purpose from the document's survey, which the exporter and the page
// share: it takes every table with images (table_has_images), so that
// they write what a costume holds, while the viewer keeps the rule its
// users have always seen. The decode itself is the document's.
int first_table_with_images() {
    for (int t = 0; t < kTableCount; ++t) {
        if (costume.tables[t].image_count != 0) return t;
    }
    return -1;
}

}  // namespace

bool viewer_load_costume() {
    if (loaded_file().index.count == 0) {
        fatal_error(error_message(ErrorCode::NoCostumes));
        return false;
    }
    bool fell_back = false;
    for (;;) {
        release_costume_bitmaps();
        const CostumeEntry &entry = loaded_file().index.entries[selection.costume_index];
        if (!load_room_palette(entry.palette_block)) return false;
        if (!decode_costume(entry.costume_block)) return false;

        const int table = first_table_with_images();
        if (table < 0) {
            // Only reached when no costume of the file has a table with
            // images: the costume fallen back to was shown before, or is
            // the start where the forward run began.
            if (fell_back) {
                fatal_error(error_message(ErrorCode::NoCostumeWithImages));
                return false;
            }
            if (selection.previous_costume > selection.costume_index) {
                --selection.costume_index;
            } else {
                ++selection.costume_index;
            }
            if (selection.costume_index < 0 || selection.costume_index >= loaded_file().index.count) {
                selection.costume_index = selection.previous_costume;
                fell_back = true;
            }
            continue;
        }
        selection.table_index = table;
        selection.image_index = first_valid_slot(costume.tables[table]);
        if (selection.image_index == costume.tables[table].image_count) {
            fatal_error(error_message(ErrorCode::NoValidImage));
            return false;
        }
        viewer_flags.need_load = false;
        viewer_flags.need_redraw = true;
        return true;
    }
}

namespace {

// A navigation key redraws the screen only when it moved the selection.
KeyAction after_navigation(bool changed) {
    if (!changed) return KeyAction::Nothing;
    viewer_flags.need_redraw = true;
    return KeyAction::Redraw;
}

}  // namespace

KeyAction viewer_handle_key(int scancode) {
    switch (scancode) {
        case KEY_ESC:
            return KeyAction::Exit;
        case KEY_PGDN:
            selection.previous_costume = selection.costume_index;
            if (selection.costume_index < loaded_file().index.count - 1) {
                ++selection.costume_index;
                viewer_flags.need_load = true;
                return KeyAction::Load;
            }
            return KeyAction::Nothing;
        case KEY_PGUP:
            selection.previous_costume = selection.costume_index;
            if (selection.costume_index > 0) {
                --selection.costume_index;
                viewer_flags.need_load = true;
                return KeyAction::Load;
            }
            return KeyAction::Nothing;
        case KEY_UP:
            return after_navigation(table_up());
        case KEY_DOWN:
            return after_navigation(table_down());
        case KEY_LEFT:
            return after_navigation(image_left());
        case KEY_RIGHT:
            return after_navigation(image_right());
        case KEY_F10:
            save_image();
            return KeyAction::Exported;
        case KEY_F11:
            save_table();
            return KeyAction::Exported;
        case KEY_F12:
            save_costume();
            return KeyAction::Exported;
        default:
            return KeyAction::Nothing;
    }
}

void viewer_release() {
    release_costume_bitmaps();
    costume.release_pixels();
    document.close();
}

int key_with_shifts(int code, int shifts) {
    if ((code >> 8) == KEY_F4 && (shifts & KB_ALT_FLAG) != 0) return (KEY_ESC << 8) | 27;
    return code;
}

namespace {

// Set by the close button. The library calls the callback from its own
// thread (X11's event thread, Windows' window thread) and allows nothing
// in it but the simplest work: it sets the flag and puts an Escape into the
// keyboard buffer, so that a readkey waiting in the loop returns. The flag
// is what the loop trusts, since the loop empties the buffer before each
// wait and may drop that Escape.
std::atomic<bool> close_requested{false};

void on_close_button() {
    close_requested = true;
    simulate_keypress((KEY_ESC << 8) | 27);
}

// Alt+F4 as the keyboard driver reports it: a window manager closes the
// window on it, but without one (and on Windows, where the library keeps
// system keys from the window) it arrives as a key. The shift state is read
// as the key is pressed, before Alt may be released again. It sets the
// flag too, so that it is not dropped with the keys of a busy moment.
int alt_f4_callback(int code) {
    const int seen = key_with_shifts(code, key_shifts);
    if (seen != code) close_requested = true;
    return seen;
}

}  // namespace

void install_close_handlers() {
    close_requested = false;
    set_close_button_callback(on_close_button);
    keyboard_callback = alt_f4_callback;
}

bool run_viewer() {
    BITMAP *back_buffer = create_bitmap(kBackWidth, kBackHeight);
    if (!back_buffer) {
        fatal_error(error_message(ErrorCode::NoMemory));
        return false;
    }
    viewer_reset();
    for (;;) {
        // A failure has been reported and the library shut down: nothing
        // more is asked of it.
        if (viewer_flags.need_load && !viewer_load_costume()) return false;
        if (viewer_flags.need_redraw) {
            compose_screen(back_buffer, selection, screen);
            viewer_flags.need_redraw = false;
        }
        // Keys pressed while decoding or drawing are dropped, so a key held
        // down never runs ahead of the display.
        clear_keybuf();
        if (close_requested) break;
        const int scancode = readkey() >> 8;
        if (close_requested || viewer_handle_key(scancode) == KeyAction::Exit) break;
    }
    viewer_release();
    destroy_bitmap(back_buffer);
    return true;
}

// Table and image navigation within the loaded costume. Nothing wraps
// around; an operation that finds nothing to move to changes nothing.
//
// Up and Down pass over tables that have an image count but no valid slot,
// so that image_index always names a valid slot when the screen is drawn.
#include "viewer/tables.h"
#include "viewer/viewer.h"

namespace {

// Moves to the nearest table in direction step (+1 or -1) that holds
// images, at its first valid slot.
bool move_table(int step) {
    for (int t = selection.table_index + step; t >= 0 && t < kTableCount; t += step) {
        if (!table_has_images(costume.tables[t])) continue;
        selection.table_index = t;
        selection.image_index = first_valid_slot(costume.tables[t]);
        return true;
    }
    return false;
}

bool move_image(int step) {
    const CostumeTable &t = costume.tables[selection.table_index];
    for (int i = selection.image_index + step; i >= 0 && i < t.image_count; i += step) {
        if (t.slots[i].valid) {
            selection.image_index = i;
            return true;
        }
    }
    return false;
}

}  // namespace

bool table_up() { return move_table(+1); }
bool table_down() { return move_table(-1); }
bool image_left() { return move_image(-1); }
bool image_right() { return move_image(+1); }

/*
 * Starts the library once with no system driver, then sets the colour depth on every call.
 */
#include "viewer/headless.h"

#include <allegro.h>

#include <cerrno>
#include <cstdlib>


bool start_headless_graphics(int color_depth) {
    static bool started = false;
    if (!started) {
        if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) return false;
        // Set only after a successful start, so a failed start is tried again on the next call.
        started = true;
    }
    set_color_depth(color_depth);
    return true;
}

// Vestrel: a viewer for the costumes of LEC files.
//
// Start-up: the library, the window title, the argument check, the
// keyboard, a 640 x 480 window in the first colour depth that works (the
// desktop's, then 15, 16, 24, 32), then the file and the viewer. Status 0
// after Escape, Alt+F4 or the window's close button, 1 after any failure. A
// failure of the library to start or to open the window is reported with
// the library's own reason (allegro_error) on the line after the message.
//
// The shell is where failures become a message box: it sets the viewer's
// fatal sink, so that the one report of a failure leaves the graphics mode
// and shows its message; the caller then returns false up to here.
#include <allegro.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "version.h"
#include "viewer/tables.h"
#include "viewer/viewer.h"

namespace {

// The library's windowed driver: DirectX on Windows, X11 elsewhere.
#ifdef ALLEGRO_WINDOWS
constexpr int kWindowedDriver = GFX_DIRECTX_WIN;
#else
constexpr int kWindowedDriver = GFX_AUTODETECT_WINDOWED;
#endif

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr const char *kUsage = "Syntax is vestrel <lecfile>\n";
constexpr const char *kNoDisplay =
    "You need a DirectX compatible video card capable of true/high color\nin order to run this util\n";

// The library's reason for its last failure, as a line to follow a
// message. Its X11 start sets none when the display cannot be opened: the
// display asked for is then the clue.
std::string library_reason() {
    if (allegro_error[0] != '\0') return std::string(allegro_error) + "\n";
    std::string reason = "(the library gave no reason";
#ifndef ALLEGRO_WINDOWS
    const char *display = std::getenv("DISPLAY");
    reason += display != nullptr ? "; DISPLAY is \"" + std::string(display) + "\"" : "; DISPLAY is not set";
#endif
    return reason + ")\n";
}

// Starts the library. Its X11 start fails only where it opens the
// connection to the display or starts its event thread, and either can
// fail for a moment (a server restarting or swamped with connections, a
// machine short of threads): with a display named, a failed start is tried
// again a few times, a little later each time. Without one there is
// nothing to wait for.
bool start_library() {
#ifdef ALLEGRO_WINDOWS
    return allegro_init() == 0;
#else
    constexpr int kAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        if (allegro_init() == 0) return true;
        const char *display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0' || attempt == kAttempts) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50 * attempt));
    }
#endif
}

void message_box_sink(const char *message) {
    set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
    // The message is passed as the text to show, never as a format.
    allegro_message("%s", message);
    allegro_exit();
}

bool open_display() {
    const int depths[] = {desktop_color_depth(), 15, 16, 24, 32};
    for (int depth : depths) {
        set_color_depth(depth);
        if (set_gfx_mode(kWindowedDriver, kWindowWidth, kWindowHeight, 0, 0) >= 0) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char **argv) {
    // Without a display the library cannot start, and any further call
    // into it would crash: say what is wrong on standard error instead.
    if (!start_library()) {
        std::fputs(argc != 2 ? kUsage : kNoDisplay, stderr);
        std::fputs(library_reason().c_str(), stderr);
        return 1;
    }
    set_window_title("Vestrel v" VESTREL_VERSION);
    if (argc != 2) {
        allegro_message("%s", kUsage);
        allegro_exit();
        return 1;
    }
    set_fatal_sink(message_box_sink);
    install_keyboard();
    if (!open_display()) {
        fatal_error((kNoDisplay + library_reason()).c_str());
        return 1;
    }
    set_display_switch_mode(SWITCH_PAUSE);
    // The pointer is for the confirmation box alone: its OK button answers
    // a click as well as Enter, Space and Escape. The box shows the pointer
    // while it is open and takes it away with itself; the viewer's own
    // screen never draws it. Without a mouse the box answers the keys.
    install_mouse();
    install_close_handlers();
    clear_bitmap(screen);
    // Text is drawn without a background: every text call passes -1.
    if (!load_lec_file(argv[1])) return 1;
    if (!run_viewer()) return 1;
    allegro_exit();
    return 0;
}
END_OF_MAIN()

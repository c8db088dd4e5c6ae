// Asks an X window to close the way a window manager does when its close
// button or Alt+F4 is used: a WM_PROTOCOLS client message carrying
// WM_DELETE_WINDOW, sent to the window itself. A window manager sends it
// only to a window that lists WM_DELETE_WINDOW among its WM_PROTOCOLS (any
// other it kills), so a window that does not is refused here too. The
// private Xvfb of the tests has no window manager to do it.
//
//   e2e_close WINDOW_ID     (decimal, as xdotool prints it)
// Status 0 when the message was sent, 1 otherwise.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: e2e_close WINDOW_ID\n", stderr);
        return 1;
    }
    char *end = nullptr;
    const Window window = std::strtoul(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0') {
        std::fprintf(stderr, "e2e_close: not a window id: %s\n", argv[1]);
        return 1;
    }
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("e2e_close: cannot open the display\n", stderr);
        return 1;
    }
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);

    Atom *listed = nullptr;
    int count = 0;
    bool takes_delete = false;
    if (XGetWMProtocols(display, window, &listed, &count) != 0) {
        for (int i = 0; i < count; ++i) takes_delete = takes_delete || listed[i] == delete_window;
        XFree(listed);
    }
    if (!takes_delete) {
        std::fprintf(stderr, "e2e_close: window %lu does not list WM_DELETE_WINDOW in WM_PROTOCOLS\n", window);
        XCloseDisplay(display);
        return 1;
    }

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(delete_window);
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    if (sent == 0) {
        std::fputs("e2e_close: XSendEvent failed\n", stderr);
        return 1;
    }
    return 0;
}

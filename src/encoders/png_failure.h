// libpng's failures as text, for the PNG writer and reader alike.
//
// libpng reports an error by calling its error function, which must not
// return: it keeps the message in the PngFailure given to libpng as its
// error pointer and jumps back to the caller's setjmp. Warnings are not
// failures and are dropped.
#pragma once

#include <png.h>

#include <cstdio>

struct PngFailure {
    char text[256] = {};
    void set(const char *message) { std::snprintf(text, sizeof text, "%s", message); }
};

inline void on_png_error(png_structp png, png_const_charp message) {
    static_cast<PngFailure *>(png_get_error_ptr(png))->set(message);
    png_longjmp(png, 1);
}

inline void on_png_warning(png_structp, png_const_charp) {}

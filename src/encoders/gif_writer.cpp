// The animated GIF that encode_gif writes, byte by byte. Words are 16 bits,
// little-endian; b is the smallest bit count, 1 to 8, with 2^b at least the
// palette's size: the colour table holds 2^b entries, the palette padded
// with black.
//
//   size      field
//   6         "GIF89a"
//   7         logical screen descriptor:
//               width, height;
//               packed 1 111 0 bbb: a global colour table, 8 bits per
//                 primary, not sorted, 2^(bbb+1) entries (bbb = b - 1);
//               background colour index: the transparent index, else 0;
//               pixel aspect ratio 0 (not given)
//   3 * 2^b   global colour table: r, g, b per entry
//   19        application extension, loop forever:
//               21 FF 0B "NETSCAPE2.0", sub-block 03 01 <loop count 0000>, 00
//   then for every frame:
//   8           graphic control extension:
//                 21 F9 04;
//                 packed 000 010 0 t: disposal 2 (the frame's rectangle
//                   is cleared to the background before the next frame;
//                   browsers and ImageMagick clear it to transparent), no
//                   user input, t = 1 when there is a transparent index;
//                 delay, hundredths of a second;
//                 transparent index (FF, unused, when there is none);
//                 00
//   10          image descriptor:
//                 2C, left, top, width, height;
//                 packed 0: no local colour table, not interlaced
//   n           image data: LZW minimum code size max(b, 2), then the
//                 LZW codes of the rows top to bottom in sub-blocks (a
//                 length byte, 1 to 255 bytes), then 00
//   1         trailer 3B
//
// giflib's sequential API writes these in that order: EGifPutScreenDesc
// the header, screen descriptor and colour table, EGifPutExtension* the
// extensions, EGifPutImageDesc and EGifPutLine a frame, EGifCloseFile the
// trailer. giflib writes what it is given, so everything a decoder could
// misread is refused before the first byte: sizes past a word, a frame off
// the screen, an index past the palette (it would show a padding colour).
#include "encoders/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>

#include "core/error.h"
#include "core/printf_check.h"

namespace {

constexpr int kMaxWord = 65535;

// Reports "GIF: <reason>" and returns false.
VESTREL_PRINTF_CHECK(2, 3) bool refuse(Error &error, const char *format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return fail(error, std::string("GIF: ") + text + "\n");
}

// --- Validation. ---

bool valid_pixels(const GifFrame &f, size_t n, size_t colors, Error &error) {
    for (int y = 0; y < f.height; ++y) {
        const uint8_t *row = f.rows[size_t(y)];
        if (!row) return refuse(error, "row %d of frame %zu is missing", y, n);
        const uint8_t *end = row + f.width;
        const uint8_t *bad = std::find_if(row, end, [colors](uint8_t i) { return i >= colors; });
        if (bad != end) {
            return refuse(error, "pixel (%d, %d) of frame %zu has index %d, past the %zu colours of the palette",
                          int(bad - row), y, n, *bad, colors);
        }
    }
    return true;
}

bool valid_frame(const GifAnimation &a, size_t n, Error &error) {
    const GifFrame &f = a.frames[n];
    if (f.width <= 0 || f.height <= 0) return refuse(error, "frame %zu is %d x %d pixels", n, f.width, f.height);
    // a.width - f.width cannot overflow: both lie in 1..65535.
    if (f.left < 0 || f.top < 0 || f.left > a.width - f.width || f.top > a.height - f.height) {
        return refuse(error, "frame %zu (%d x %d at %d, %d) lies outside the %d x %d screen", n, f.width, f.height,
                      f.left, f.top, a.width, a.height);
    }
    if (f.rows.size() != size_t(f.height)) {
        return refuse(error, "frame %zu has %zu rows for a height of %d", n, f.rows.size(), f.height);
    }
    return valid_pixels(f, n, a.palette.size(), error);
}

bool valid_animation(const GifAnimation &a, Error &error) {
    const size_t colors = a.palette.size();
    if (colors < 1 || colors > 256) return refuse(error, "a palette of %zu colours; GIF holds 1 to 256", colors);
    if (a.width <= 0 || a.height <= 0 || a.width > kMaxWord || a.height > kMaxWord) {
        return refuse(error, "a screen of %d x %d pixels; GIF holds 1 to %d a side", a.width, a.height, kMaxWord);
    }
    if (a.transparent < -1 || a.transparent >= int(colors)) {
        return refuse(error, "transparent index %d, not -1 nor one of the %zu colours", a.transparent, colors);
    }
    if (a.delay_cs < 0 || a.delay_cs > kMaxWord) {
        return refuse(error, "a delay of %d hundredths of a second; GIF holds 0 to %d", a.delay_cs, kMaxWord);
    }
    if (a.frames.empty()) return refuse(error, "an animation without frames");
    for (size_t n = 0; n < a.frames.size(); ++n) {
        if (!valid_frame(a, n, error)) return false;
    }
    return true;
}

// --- Output into memory. ---

struct Sink {
    std::vector<uint8_t> *out;
    bool out_of_memory = false;
};

// giflib's OutputFunc. No exception may cross giflib's C frames: a failed
// allocation is a short write, which giflib reports as a write error.
int write_bytes(GifFileType *gif, const GifByteType *bytes, int count) noexcept {
    auto *sink = static_cast<Sink *>(gif->UserData);
    try {
        sink->out->insert(sink->out->end(), bytes, bytes + count);
    } catch (...) {
        sink->out_of_memory = true;
        return 0;
    }
    return count;
}

bool giflib_failed(int code, const Sink &sink, const char *step, Error &error) {
    if (sink.out_of_memory) return refuse(error, "%s: not enough memory for the encoded image", step);
    const char *reason = GifErrorString(code);
    if (!reason) return refuse(error, "%s: giflib error %d", step, code);
    return refuse(error, "%s: %s", step, reason);
}

// True when a giflib call returned GIF_OK; otherwise reports its error.
bool gif_ok(GifFileType *gif, int result, const char *step, Error &error) {
    return result == GIF_OK || giflib_failed(gif->Error, *static_cast<const Sink *>(gif->UserData), step, error);
}

struct GifCloser {
    void operator()(GifFileType *gif) const { EGifCloseFile(gif, nullptr); }
};
using Encoder = std::unique_ptr<GifFileType, GifCloser>;
using ColorMap = std::unique_ptr<ColorMapObject, decltype(&GifFreeMapObject)>;

// --- The blocks. ---

// The palette padded with black to 2^b entries; giflib takes no fewer than 2.
ColorMap color_table(const std::vector<RgbColor> &palette) {
    std::vector<GifColorType> colors(size_t(1) << GifBitSize(int(palette.size())), GifColorType{0, 0, 0});
    for (size_t i = 0; i < palette.size(); ++i) colors[i] = GifColorType{palette[i].r, palette[i].g, palette[i].b};
    return ColorMap(GifMakeMapObject(int(colors.size()), colors.data()), GifFreeMapObject);
}

// Header, logical screen descriptor and global colour table.
bool put_screen(GifFileType *gif, const GifAnimation &a, Error &error) {
    const ColorMap table = color_table(a.palette);
    if (!table) return refuse(error, "the colour table: not enough memory");
    EGifSetGifVersion(gif, true);
    const int background = a.transparent >= 0 ? a.transparent : 0;
    const int bits_per_primary = 8;
    return gif_ok(gif, EGifPutScreenDesc(gif, a.width, a.height, bits_per_primary, background, table.get()),
                  "the screen descriptor", error);
}

// The NETSCAPE2.0 application extension: loop count 0, for ever.
bool put_loop(GifFileType *gif, Error &error) {
    static const char id[] = "NETSCAPE2.0";
    static const GifByteType forever[3] = {1, 0, 0};  // sub-block 1: the loop count, a word
    const char *step = "the loop extension";
    return gif_ok(gif, EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE), step, error) &&
           gif_ok(gif, EGifPutExtensionBlock(gif, int(sizeof id - 1), id), step, error) &&
           gif_ok(gif, EGifPutExtensionBlock(gif, int(sizeof forever), forever), step, error) &&
           gif_ok(gif, EGifPutExtensionTrailer(gif), step, error);
}

bool put_control(GifFileType *gif, const GifAnimation &a, Error &error) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_BACKGROUND;
    control.UserInputFlag = false;
    control.DelayTime = a.delay_cs;
    control.TransparentColor = a.transparent;  // -1 is NO_TRANSPARENT_COLOR
    GifByteType block[4];
    const size_t length = EGifGCBToExtension(&control, block);
    return gif_ok(gif, EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), block),
                  "a graphic control extension", error);
}

// Graphic control extension, image descriptor and image data of a frame.
// line is scratch space: EGifPutLine masks the line it is given in place, so
// it gets a copy of each row rather than the caller's const pixels.
bool put_frame(GifFileType *gif, const GifAnimation &a, const GifFrame &f, std::vector<GifPixelType> &line, Error &error) {
    if (!put_control(gif, a, error)) return false;
    if (!gif_ok(gif, EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, false, nullptr), "an image descriptor", error)) {
        return false;
    }
    line.resize(size_t(f.width));
    for (const uint8_t *row : f.rows) {
        std::copy(row, row + f.width, line.begin());
        if (!gif_ok(gif, EGifPutLine(gif, line.data(), f.width), "the image data", error)) return false;
    }
    return true;
}

}  // namespace

bool encode_gif(const GifAnimation &animation, std::vector<uint8_t> &out, Error &error) {
    if (!valid_animation(animation, error)) return false;
    out.clear();
    Sink sink{&out};
    int code = E_GIF_SUCCEEDED;
    Encoder gif(EGifOpen(&sink, write_bytes, &code));
    if (!gif) return giflib_failed(code, sink, "starting the encoder", error);
    if (!put_screen(gif.get(), animation, error) || !put_loop(gif.get(), error)) return false;
    std::vector<GifPixelType> line;
    for (const GifFrame &frame : animation.frames) {
        if (!put_frame(gif.get(), animation, frame, line, error)) return false;
    }
    // EGifCloseFile writes the trailer and frees the encoder, even when it
    // fails; it does not check the trailer's write, the sink does.
    if (EGifCloseFile(gif.release(), &code) != GIF_OK || sink.out_of_memory) {
        return giflib_failed(code, sink, "the trailer", error);
    }
    return true;
}

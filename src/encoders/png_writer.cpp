#include "encoders/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <new>

#include "core/error.h"
#include "encoders/png_failure.h"

namespace {

struct Encoding {
    std::vector<uint8_t> *out;
    PngFailure failure;
};

// Called from libpng's C code: a failed allocation must not throw through
// it, so it becomes libpng's own error, outside the handler.
void on_write(png_structp png, png_bytep data, png_size_t length) {
    auto *encoding = static_cast<Encoding *>(png_get_io_ptr(png));
    bool grown = true;
    try {
        encoding->out->insert(encoding->out->end(), data, data + length);
    } catch (const std::bad_alloc &) {
        grown = false;
    }
    if (!grown) png_error(png, "out of memory");
}

void on_flush(png_structp) {}

// libpng reports errors by longjmp: nothing with a destructor is made in
// this function after setjmp, so that the jump skips no clean-up.
bool encode(const IndexedImage &image, Encoding &encoding, int compression_level) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &encoding.failure, on_png_error, on_png_warning);
    if (!png) {
        encoding.failure.set("out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        if (!info) encoding.failure.set("out of memory");
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    // The default limits stop at a million pixels a side; a sprite sheet
    // is bounded by its pixel count instead.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_set_write_fn(png, &encoding, on_write, on_flush);
    if (image.runs) png_set_compression_strategy(png, Z_RLE);
    if (compression_level >= 0) png_set_compression_level(png, compression_level);
    // zlib's smallest hash table with its fastest level: less to allocate
    // and clear for every image.
    if (compression_level == 1) png_set_compression_mem_level(png, 1);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color plte[256];
    const int colors = int(image.palette.size());
    for (int i = 0; i < colors; ++i) plte[i] = png_color{image.palette[i].r, image.palette[i].g, image.palette[i].b};
    png_set_PLTE(png, info, plte, colors);
    if (!image.alpha.empty()) png_set_tRNS(png, info, image.alpha.data(), int(image.alpha.size()), nullptr);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(image.rows.data()));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool encode_indexed_png(const IndexedImage &image, std::vector<uint8_t> &out, Error &error, int compression_level) {
    if (image.palette.empty() || image.palette.size() > 256 || image.alpha.size() > image.palette.size() ||
        image.rows.size() != image.height || image.width == 0 || image.height == 0) {
        return fail(error, "not an image that PNG can hold");
    }
    out.clear();
    Encoding encoding{&out, {}};
    if (!encode(image, encoding, compression_level)) return fail(error, encoding.failure.text);
    return true;
}

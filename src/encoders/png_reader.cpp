#include "encoders/png_reader.h"

#include "encoders/png_failure.h"

#include <png.h>
#include <zlib.h>

#include <cassert>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

// What libpng's callbacks and the reader share; everything with a
// destructor lives here, outside the function that calls setjmp.
struct Reading {
    const uint8_t *data;
    size_t size;
    size_t pos = 0;
    bool cut = false;
    PngFailure failure;
    std::vector<png_bytep> rows;
};

void on_read(png_structp png, png_bytep to, png_size_t length) {
    auto *reading = static_cast<Reading *>(png_get_io_ptr(png));
    if (length > reading->size - reading->pos) {
        reading->cut = true;
        png_error(png, "cut short");
    }
    std::memcpy(to, reading->data + reading->pos, length);
    reading->pos += length;
}

// Sizes a vector for libpng's rows: an allocation that fails becomes
// libpng's own error here, not an exception through its C code.
template <typename T>
bool grow(std::vector<T> &v, size_t n) {
    try {
        v.resize(n);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// The most bytes that libpng gives a chunk other than the image data,
// and the most chunks of unknown kinds it keeps (see decode).
constexpr png_alloc_size_t kMaxPngChunk = 8u << 20;
constexpr png_uint_32 kMaxPngChunksKept = 1000;

enum class Outcome { Read, Failed, TooLarge };

// libpng reports errors by longjmp: nothing with a destructor is made in
// this function after setjmp, so that the jump skips no clean-up.
Outcome decode(Reading &reading, uint32_t max_side, uint64_t max_pixels, PngPicture &out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading.failure, on_png_error, on_png_warning);
    if (!png) {
        reading.failure.set("out of memory");
        return Outcome::Failed;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        if (!info) reading.failure.set("out of memory");
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return Outcome::Failed;
    }
    // The sizes are checked below, against the caller's limits, with a
    // message of our own.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    // A chunk other than the image data may claim up to 2 GiB, and
    // libpng allocates and clears a buffer of the size claimed for a text
    // or a colour profile before it reads a byte of it (whatever its limit
    // on chunks, png_set_chunk_malloc_max, says); a compressed one may
    // unpack to far more than it holds. None of them matters to a
    // costume's image: they are skipped unread, as libpng skips the chunks
    // it does not know, a few bytes at a time, so that a chunk that claims
    // more than the file holds ends as a file cut short. The limits hold
    // for the chunks it still reads.
    static constexpr png_byte kSkipped[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped, 6);
    png_set_chunk_malloc_max(png, kMaxPngChunk);
    png_set_chunk_cache_max(png, kMaxPngChunksKept);
    png_set_read_fn(png, &reading, on_read);
    png_read_info(png, info);
    const uint32_t width = png_get_image_width(png, info);
    const uint32_t height = png_get_image_height(png, info);
    out.width = width;
    out.height = height;
    if (width > max_side || height > max_side || uint64_t{width} * height > max_pixels) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Outcome::TooLarge;
    }
    const int colour_type = png_get_color_type(png, info);
    out.indexed = colour_type == PNG_COLOR_TYPE_PALETTE;
    if (out.indexed) {
        png_colorp plte = nullptr;
        int entries = 0;
        png_get_PLTE(png, info, &plte, &entries);
        png_bytep alpha = nullptr;
        int alpha_entries = 0;
        if (png_get_valid(png, info, PNG_INFO_tRNS)) png_get_tRNS(png, info, &alpha, &alpha_entries, nullptr);
        if (!grow(out.palette, size_t(entries))) png_error(png, "out of memory");
        for (int i = 0; i < entries; ++i) {
            out.palette[size_t(i)] = RgbaColor{plte[i].red, plte[i].green, plte[i].blue,
                                               uint8_t(i < alpha_entries ? alpha[i] : 255)};
        }
        png_set_packing(png);  // 1, 2 and 4 bits: one byte a pixel
    } else {
        png_set_expand(png);    // grey below 8 bits to 8, a tRNS colour key to alpha
        png_set_scale_16(png);  // 16-bit samples rounded to 8 bits
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The sizes in 64 bits: the caller's limits may allow an image larger
    // than a 32-bit machine can address, which must be its lack of memory,
    // not a product that wraps to a smaller buffer.
    const uint64_t row_bytes = uint64_t{width} * (out.indexed ? 1 : 4);
    if (uint64_t{png_get_rowbytes(png, info)} != row_bytes) png_error(png, "unexpected row size");
    if (row_bytes * height > out.pixels.max_size() || !grow(out.pixels, size_t(row_bytes * height)) ||
        !grow(reading.rows, height)) {
        png_error(png, "out of memory");
    }
    for (uint32_t y = 0; y < height; ++y) reading.rows[y] = out.pixels.data() + size_t(y * row_bytes);
    png_read_image(png, reading.rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return Outcome::Read;
}

// libpng refuses, as it reads the header, an image wider than a row buffer
// of this machine could be: about 2^29 pixels where size_t has 32 bits (the
// web page), never where it has 64. A 64-bit reading goes on through the
// chunks before the image data, and the size is refused as too large for
// an image record, or a later chunk as damaged. So that every build gives
// that answer, a header of such a width whose checksum holds is handed to
// libpng with a width of max_side + 1, which is refused the same way, and
// a checksum made anew. Returns the real width, which the caller puts back
// for the message, when it did so (narrowed then holds the copy); else 0.
uint32_t narrow_wide_header(const uint8_t *data, size_t size, uint32_t max_side, std::vector<uint8_t> &narrowed) {
    // The header chunk after the signature: length 13, "IHDR", width,
    // height, five bytes, CRC of the type and data.
    constexpr size_t kType = 12, kWidth = 16, kCrc = 29;
    constexpr uint64_t kRowLimit = (uint64_t{PNG_SIZE_MAX} - 48 - 1) / 8 - 1;  // as libpng's check
    if (size < kCrc + 4 || png_get_uint_32(data + 8) != 13 || std::memcmp(data + kType, "IHDR", 4) != 0) return 0;
    const uint32_t width = png_get_uint_32(data + kWidth);
    if (((uint64_t{width} + 7) & ~uint64_t{7}) <= kRowLimit || width > PNG_UINT_31_MAX) return 0;
    // The CRC covers the chunk's type and its 13 bytes of data.
    const auto header_crc = [&](const uint8_t *png) { return uint32_t(crc32(crc32(0, nullptr, 0), png + kType, 17)); };
    if (header_crc(data) != png_get_uint_32(data + kCrc)) return 0;
    assert(uint64_t{max_side} + 1 <= kRowLimit && "the readers' sides are 16-bit");
    narrowed.assign(data, data + size);
    png_save_uint_32(narrowed.data() + kWidth, max_side + 1);
    png_save_uint_32(narrowed.data() + kCrc, header_crc(narrowed.data()));
    return width;
}

}  // namespace

bool read_png(const uint8_t *data, size_t size, uint32_t max_side, uint64_t max_pixels, PngPicture &out,
              Error &error) {
    out = PngPicture{};
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return fail(error, "not a PNG image");
    std::vector<uint8_t> narrowed;
    const uint32_t wide = narrow_wide_header(data, size, max_side, narrowed);
    Reading reading{narrowed.empty() ? data : narrowed.data(), size, 0, false, {}, {}};
    const Outcome outcome = decode(reading, max_side, max_pixels, out);
    if (wide) out.width = wide;
    switch (outcome) {
        case Outcome::Read: return true;
        case Outcome::TooLarge: {
            const std::string size_text = std::to_string(out.width) + " x " + std::to_string(out.height);
            out = PngPicture{};
            return fail(error, "the image is " + size_text + " pixels, more than an image record can hold");
        }
        case Outcome::Failed: break;
    }
    out = PngPicture{};
    if (reading.cut) return fail(error, "the PNG image is cut short");
    return fail(error, std::string("the PNG image is damaged (") + reading.failure.text + ")");
}

// encode_gif's output read back by two independent decoders: ImageMagick,
// which coalesces the frames as a viewer shows them, and giflib's own
// DGifSlurp, which shows the blocks as written.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <list>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/error.h"
#include "encoders/gif_writer.h"

namespace fs = std::filesystem;

// Every allocation of this process goes through here, so that a test can
// make the encoder's output run out of memory at a chosen size: while
// g_fail_from is not 0, an allocation of at least that many bytes fails.
static size_t g_fail_from = 0;

void *operator new(size_t size) {
    if (g_fail_from != 0 && size >= g_fail_from) throw std::bad_alloc();
    if (void *p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// g++ takes free() after an inlined operator new for a mismatch; here the
// two are the pair this file defines.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// --- Animations under test. ---

// A GifAnimation with the pixels its frames point to.
struct Animation {
    GifAnimation gif;
    std::list<std::vector<uint8_t>> pixels;  // one list node per frame, never moved

    // Adds a frame whose pixel (x, y) is index(x, y).
    void add(int left, int top, int width, int height, const std::function<int(int, int)> &index) {
        std::vector<uint8_t> &p = pixels.emplace_back(size_t(width) * size_t(height));
        GifFrame f{left, top, width, height, {}};
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) p[size_t(y * width + x)] = uint8_t(index(x, y));
            f.rows.push_back(&p[size_t(y * width)]);
        }
        gif.frames.push_back(f);
    }
    uint8_t index(size_t frame, int x, int y) const { return gif.frames[frame].rows[size_t(y)][x]; }
};

std::vector<RgbColor> distinct_palette(int colors) {
    std::vector<RgbColor> p;
    for (int i = 0; i < colors; ++i) p.push_back(RgbColor{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7 + 3)});
    return p;
}

// 9 x 7 screen, 6 colours of which 0 is transparent, three frames: frame 1
// overlaps frame 0, frame 2 lies apart from both; each frame has
// transparent pixels of its own.
Animation three_frames() {
    Animation a;
    a.gif.width = 9;
    a.gif.height = 7;
    a.gif.palette = distinct_palette(6);
    a.gif.transparent = 0;
    a.gif.delay_cs = 7;
    a.add(0, 0, 5, 4, [](int x, int y) { return (1 + x + 2 * y) % 6; });
    a.add(3, 2, 6, 5, [](int x, int y) { return (4 + 2 * x + y) % 6; });
    a.add(7, 0, 2, 2, [](int x, int y) { return (x + 2 * y) % 4; });
    return a;
}

// --- Reading back. ---

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/vestrel-gif-test.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Encodes a into dir/name and returns the path ("" on failure).
    fs::path encode(const Animation &a, const char *name) {
        std::vector<uint8_t> bytes;
        Error error;
        if (!encode_gif(a.gif, bytes, error)) {
            ADD_FAILURE() << "encode_gif failed: " << error.text();
            return {};
        }
        EXPECT_FALSE(error);
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
        return dir / name;
    }

    fs::path dir;
};

// The standard output of a command (the paths here need no quoting).
std::string output_of(const std::string &command) {
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buffer[4096];
    for (size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.append(buffer, n);
    return out;
}

struct Rgba {
    int r, g, b, a;
};

// Every frame as ImageMagick shows it after coalescing: each one a whole
// screen of 8-bit RGBA pixels, what came before disposed of.
std::vector<std::vector<Rgba>> coalesced_frames(const fs::path &file, int width, int height) {
    const std::string raw = output_of(std::string(IM_CONVERT) + " " + file.string() + " -coalesce -depth 8 rgba:-");
    const size_t frame_bytes = size_t(width) * size_t(height) * 4;
    EXPECT_EQ(raw.size() % frame_bytes, 0u);
    std::vector<std::vector<Rgba>> frames;
    for (size_t start = 0; start + frame_bytes <= raw.size(); start += frame_bytes) {
        auto &pixels = frames.emplace_back();
        for (size_t i = start; i < start + frame_bytes; i += 4) {
            const auto *b = reinterpret_cast<const unsigned char *>(raw.data() + i);
            pixels.push_back(Rgba{b[0], b[1], b[2], b[3]});
        }
    }
    return frames;
}

// Holds ImageMagick's frames against the animation: inside frame k's
// rectangle its colours, or transparency at the transparent index; outside,
// transparency only.
void expect_coalesced(const fs::path &file, const Animation &a) {
    const GifAnimation &g = a.gif;
    const auto frames = coalesced_frames(file, g.width, g.height);
    ASSERT_EQ(frames.size(), g.frames.size());
    for (size_t k = 0; k < frames.size(); ++k) {
        const GifFrame &f = g.frames[k];
        for (int y = 0; y < g.height; ++y) {
            for (int x = 0; x < g.width; ++x) {
                const Rgba got = frames[k][size_t(y * g.width + x)];
                const bool inside = x >= f.left && x < f.left + f.width && y >= f.top && y < f.top + f.height;
                const int index = inside ? a.index(k, x - f.left, y - f.top) : -1;
                SCOPED_TRACE("frame " + std::to_string(k) + " pixel " + std::to_string(x) + "," + std::to_string(y));
                if (index < 0 || index == g.transparent) {
                    EXPECT_EQ(got.a, 0);
                } else {
                    const RgbColor c = g.palette[size_t(index)];
                    EXPECT_EQ((std::vector<int>{got.r, got.g, got.b, got.a}), (std::vector<int>{c.r, c.g, c.b, 255}));
                }
            }
        }
    }
}

// The file as giflib's decoder reads it whole.
struct Decoded {
    std::string bytes;
    size_t pos = 0;
    GifFileType *gif = nullptr;
    ~Decoded() { DGifCloseFile(gif, nullptr); }
};

int read_bytes(GifFileType *gif, GifByteType *into, int count) {
    auto *d = static_cast<Decoded *>(gif->UserData);
    const size_t n = std::min(size_t(count), d->bytes.size() - d->pos);
    std::copy_n(d->bytes.data() + d->pos, n, into);
    d->pos += n;
    return int(n);
}

void slurp(const fs::path &file, Decoded &d) {
    std::ifstream in(file, std::ios::binary);
    d.bytes.assign(std::istreambuf_iterator<char>(in), {});
    int error = 0;
    d.gif = DGifOpen(&d, read_bytes, &error);
    ASSERT_NE(d.gif, nullptr) << GifErrorString(error);
    ASSERT_EQ(DGifSlurp(d.gif), GIF_OK) << GifErrorString(d.gif->Error);
}

// The blocks as written: version, screen, padded colour table, and per frame
// its rectangle, its indices and its graphic control extension.
void expect_blocks(const fs::path &file, const Animation &a, int table_size) {
    const GifAnimation &g = a.gif;
    Decoded d;
    ASSERT_NO_FATAL_FAILURE(slurp(file, d));
    const GifFileType *gif = d.gif;
    EXPECT_EQ(d.bytes.substr(0, 6), "GIF89a");
    EXPECT_EQ(gif->SWidth, g.width);
    EXPECT_EQ(gif->SHeight, g.height);
    EXPECT_EQ(gif->SBackGroundColor, g.transparent >= 0 ? g.transparent : 0);
    ASSERT_NE(gif->SColorMap, nullptr);
    ASSERT_EQ(gif->SColorMap->ColorCount, table_size);
    for (int i = 0; i < table_size; ++i) {
        const GifColorType c = gif->SColorMap->Colors[i];
        const RgbColor want = i < int(g.palette.size()) ? g.palette[size_t(i)] : RgbColor{0, 0, 0};
        EXPECT_EQ((std::vector<int>{c.Red, c.Green, c.Blue}), (std::vector<int>{want.r, want.g, want.b})) << i;
    }
    ASSERT_EQ(size_t(gif->ImageCount), g.frames.size());
    for (size_t k = 0; k < g.frames.size(); ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const SavedImage &image = gif->SavedImages[k];
        const GifFrame &f = g.frames[k];
        EXPECT_EQ((std::vector<int>{image.ImageDesc.Left, image.ImageDesc.Top, image.ImageDesc.Width,
                                    image.ImageDesc.Height}),
                  (std::vector<int>{f.left, f.top, f.width, f.height}));
        EXPECT_FALSE(image.ImageDesc.Interlace);
        EXPECT_EQ(image.ImageDesc.ColorMap, nullptr);
        for (int y = 0; y < f.height; ++y) {
            EXPECT_TRUE(std::equal(f.rows[size_t(y)], f.rows[size_t(y)] + f.width, image.RasterBits + y * f.width));
        }
        GraphicsControlBlock control{};
        ASSERT_EQ(DGifSavedExtensionToGCB(d.gif, int(k), &control), GIF_OK);
        EXPECT_EQ(control.DisposalMode, DISPOSE_BACKGROUND);
        EXPECT_FALSE(control.UserInputFlag);
        EXPECT_EQ(control.DelayTime, g.delay_cs);
        EXPECT_EQ(control.TransparentColor, g.transparent);
    }
}

// The NETSCAPE2.0 extension, loop count 0, before the first frame (where
// giflib's decoder files the extensions that precede an image).
void expect_loops_forever(const fs::path &file) {
    Decoded d;
    ASSERT_NO_FATAL_FAILURE(slurp(file, d));
    ASSERT_GE(d.gif->ImageCount, 1);
    const SavedImage &first = d.gif->SavedImages[0];
    std::vector<std::string> blocks;
    for (int i = 0; i < first.ExtensionBlockCount; ++i) {
        const ExtensionBlock &e = first.ExtensionBlocks[i];
        const std::string bytes(reinterpret_cast<const char *>(e.Bytes), size_t(e.ByteCount));
        blocks.push_back(std::to_string(e.Function) + ":" + bytes);
    }
    // The application extension, its sub-block (1, then the loop count as a
    // word), and the first frame's control block, which expect_blocks checks.
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0], std::to_string(APPLICATION_EXT_FUNC_CODE) + ":NETSCAPE2.0");
    EXPECT_EQ(blocks[1], std::to_string(CONTINUE_EXT_FUNC_CODE) + ":" + std::string("\1\0\0", 3));
    EXPECT_EQ(first.ExtensionBlocks[2].Function, GRAPHICS_EXT_FUNC_CODE);
}

size_t count(const std::string &text, const std::string &word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// --- The tests. ---

using GifWriterTest = TempDir;

TEST_F(GifWriterTest, ThreeFramesEachAloneOnTheScreen) {
    const Animation a = three_frames();
    const fs::path file = encode(a, "three.gif");
    ASSERT_FALSE(file.empty());
    expect_coalesced(file, a);
    expect_blocks(file, a, 8);
    expect_loops_forever(file);
    // ImageMagick's reading of the extensions.
    const std::string info = output_of(std::string(IM_IDENTIFY) + " -verbose " + file.string());
    EXPECT_EQ(count(info, "Iterations: 0\n"), 3u);
    EXPECT_EQ(count(info, "Delay: 7x100\n"), 3u);
    EXPECT_EQ(count(info, "Dispose: Background\n"), 3u);
}

TEST_F(GifWriterTest, OneOpaqueFrameOfOneColour) {
    Animation a;
    a.gif.width = 3;
    a.gif.height = 2;
    a.gif.palette = {RgbColor{12, 200, 99}};
    a.gif.delay_cs = 0;
    a.add(0, 0, 3, 2, [](int, int) { return 0; });
    const fs::path file = encode(a, "one.gif");
    ASSERT_FALSE(file.empty());
    expect_coalesced(file, a);
    expect_blocks(file, a, 2);  // giflib writes no table of fewer than 2 entries
    expect_loops_forever(file);
}

TEST_F(GifWriterTest, FullPaletteOf256Colours) {
    Animation a;
    a.gif.width = 18;
    a.gif.height = 17;
    a.gif.palette = distinct_palette(256);
    a.gif.transparent = 255;
    a.gif.delay_cs = 65535;
    a.add(1, 1, 16, 16, [](int x, int y) { return (y * 16 + x + 100) % 256; });
    const fs::path file = encode(a, "full.gif");
    ASSERT_FALSE(file.empty());
    expect_coalesced(file, a);
    expect_blocks(file, a, 256);
}

// The largest screen GIF holds, a word a side, with a frame in its far
// corner: nothing at the edge is refused.
TEST_F(GifWriterTest, AScreenOfAWordASide) {
    Animation a;
    a.gif.width = 65535;
    a.gif.height = 65535;
    a.gif.palette = distinct_palette(3);
    a.gif.transparent = 2;
    a.gif.delay_cs = 65535;
    a.add(65533, 65532, 2, 3, [](int x, int y) { return (x + y) % 3; });
    const fs::path file = encode(a, "large.gif");
    ASSERT_FALSE(file.empty());
    expect_blocks(file, a, 4);
}

// The trailer is the last byte written; giflib does not check its write,
// so a sink that cannot take it must still make the encode fail.
TEST(GifWriter, OutOfMemoryAtTheTrailer) {
    const Animation a = three_frames();
    std::vector<uint8_t> out;
    Error error;
    ASSERT_TRUE(encode_gif(a.gif, out, error)) << error.text();
    const size_t whole = out.size();
    ASSERT_EQ(out.back(), 0x3B);

    std::vector<uint8_t> short_of_one;
    short_of_one.reserve(whole - 1);  // full before the trailer; growing it asks for more than whole
    g_fail_from = whole;
    const bool encoded = encode_gif(a.gif, short_of_one, error);
    g_fail_from = 0;
    EXPECT_FALSE(encoded);
    EXPECT_EQ(error.text(), "GIF: the trailer: not enough memory for the encoded image\n");
}

TEST(GifWriter, RefusesWhatGifCannotHold) {
    Animation base = three_frames();
    std::vector<uint8_t> out;
    Error error;
    ASSERT_TRUE(encode_gif(base.gif, out, error)) << error.text();
    const uint8_t past_palette[5] = {1, 2, 6, 1, 2};  // 6 of 6 colours: in the padded table, still refused
    const uint8_t far_past[5] = {255, 0, 0, 0, 0};

    struct Case {
        const char *name;
        std::function<void(GifAnimation &)> spoil;
        const char *reason;  // a text the reason holds
    };
    const std::vector<Case> cases = {
        {"empty palette", [](GifAnimation &g) { g.palette.clear(); }, "palette of 0 colours"},
        {"257 colours", [](GifAnimation &g) { g.palette = distinct_palette(257); }, "palette of 257 colours"},
        {"screen of width 0", [](GifAnimation &g) { g.width = 0; }, "screen of 0 x 7"},
        {"screen of height 0", [](GifAnimation &g) { g.height = 0; }, "screen of 9 x 0"},
        {"screen of negative height", [](GifAnimation &g) { g.height = -7; }, "screen of 9 x -7"},
        {"screen past 65535", [](GifAnimation &g) { g.width = 65536; }, "screen of 65536 x 7"},
        {"screen taller than 65535", [](GifAnimation &g) { g.height = 65536; }, "screen of 9 x 65536"},
        {"transparent index past the palette", [](GifAnimation &g) { g.transparent = 6; }, "transparent index 6"},
        {"transparent index below -1", [](GifAnimation &g) { g.transparent = -2; }, "transparent index -2"},
        {"negative delay", [](GifAnimation &g) { g.delay_cs = -1; }, "delay of -1"},
        {"delay past a word", [](GifAnimation &g) { g.delay_cs = 65536; }, "delay of 65536"},
        {"no frames", [](GifAnimation &g) { g.frames.clear(); }, "without frames"},
        {"frame of width 0", [](GifAnimation &g) { g.frames[1].width = 0; }, "frame 1 is 0 x 5"},
        {"frame of height 0", [](GifAnimation &g) { g.frames[2].height = 0; }, "frame 2 is 2 x 0"},
        {"frame of negative height", [](GifAnimation &g) { g.frames[2].height = -2; }, "frame 2 is 2 x -2"},
        {"frame past the right edge", [](GifAnimation &g) { g.frames[1].left = 4; }, "frame 1 (6 x 5 at 4, 2) lies outside"},
        {"frame past the bottom", [](GifAnimation &g) { g.frames[1].top = 3; }, "frame 1 (6 x 5 at 3, 3) lies outside"},
        {"frame left of the screen", [](GifAnimation &g) { g.frames[0].left = -1; }, "frame 0 (5 x 4 at -1, 0)"},
        {"frame above the screen", [](GifAnimation &g) { g.frames[2].top = -1; }, "frame 2 (2 x 2 at 7, -1)"},
        {"a row too few", [](GifAnimation &g) { g.frames[0].rows.pop_back(); }, "frame 0 has 3 rows"},
        {"a row too many", [](GifAnimation &g) { g.frames[2].rows.push_back(g.frames[2].rows[0]); }, "frame 2 has 3 rows"},
        {"a missing row", [](GifAnimation &g) { g.frames[1].rows[4] = nullptr; }, "row 4 of frame 1 is missing"},
        {"index just past the palette", [&](GifAnimation &g) { g.frames[0].rows[3] = past_palette; },
         "pixel (2, 3) of frame 0 has index 6"},
        {"index far past the palette", [&](GifAnimation &g) { g.frames[2].rows[1] = far_past; },
         "pixel (0, 1) of frame 2 has index 255"},
    };
    for (const Case &c : cases) {
        GifAnimation bad = base.gif;
        c.spoil(bad);
        Error failure;
        EXPECT_FALSE(encode_gif(bad, out, failure)) << c.name;
        EXPECT_NE(failure.text().find(c.reason), std::string::npos) << c.name << ": " << failure.text();
        EXPECT_TRUE(!failure.text().empty() && failure.text().back() == '\n') << c.name;
    }
}

}  // namespace

// vestrel-export as a user runs it: the program on a built LEC file, its
// status, its messages and the files it leaves, with the images read back
// by ImageMagick and the JSON by Python, held against the core's decoder.
#include <allegro.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "encoders/pcx_writer.h"
#include "lec/costume.h"
#include "lec/palette.h"
#include "lec/lecfile.h"
#include "core/defaults.h"
#include "test_support.h"
#include "version.h"
#include "viewer/bitmaps.h"
#include "viewer/pcx_file.h"

extern char **environ;

namespace fs = std::filesystem;
using lecb::Bytes;
using lecb::Image;
using lecb::Slot;

namespace {

// --- The file under test. ---
//
//   room 0, CLUT A:   costume 0  MI2, 16 colours: table 0 = [img, none, img],
//                                table 2 = [img], known offsets
//                     costume 1  malformed: one image of 65535 x 65535
//   room 1, none:     costume 2  DOTT, 32 colours, painted with A (the
//                                palette in force after costume 1)
//   room 2, PALS B:   costume 3  a table whose only slot holds no image

lecb::Palette palette_a() { return lecb::ramp_palette(); }

lecb::Palette palette_b() {
    lecb::Palette p;
    for (int i = 0; i < 256; ++i) p[size_t(i)] = lecb::Rgb{uint8_t(255 - i), uint8_t(i / 2), uint8_t(i * 3)};
    return p;
}

// An image whose pixels run through the colour indices 0..colors-1.
Image image(uint16_t w, uint16_t h, int16_t x, int16_t y, int colors, int seed) {
    return lecb::image_of(w, h, x, y, [=](int i, int j) { return uint8_t((seed + 3 * i + 5 * j) % colors); });
}

lecb::CostumeSpec costume0() {
    lecb::CostumeSpec c;
    c.colors = 16;
    for (int i = 0; i < 16; ++i) c.color_map[size_t(i)] = uint8_t(20 + 7 * i);
    c.images = {image(3, 2, -2, -3, 16, 0), image(2, 4, 1, -1, 16, 5), image(1, 1, -4, 2, 16, 1)};
    c.tables = {{Slot::of(0), Slot::none(), Slot::of(1)}, {}, {Slot::of(2)}};
    return c;
}

lecb::CostumeSpec costume1_malformed() {
    lecb::CostumeSpec c;
    Image huge;
    huge.width = huge.height = 65535;  // 4 Gi pixels: refused before any bitmap
    huge.runs = Bytes{0x01};
    c.images = {huge};
    c.tables = {{Slot::of(0)}};
    return c;
}

lecb::CostumeSpec costume2() {
    lecb::CostumeSpec c;
    c.dott = true;
    c.colors = 32;
    for (int i = 0; i < 32; ++i) c.color_map[size_t(i)] = uint8_t(100 + i);
    c.images = {image(5, 3, -2, -3, 32, 2), image(4, 4, 0, 0, 32, 9)};
    c.tables = {{Slot::of(0), Slot::of(1)}};
    return c;
}

lecb::CostumeSpec costume3_empty() {
    lecb::CostumeSpec c;
    c.tables = {{Slot::none()}};
    return c;
}

Bytes test_file() {
    lecb::Room r0{{lecb::clut(palette_a())}, {lecb::costume(costume0()), lecb::costume(costume1_malformed())}};
    lecb::Room r1{{}, {lecb::costume(costume2())}};
    lecb::Room r2{{lecb::pals(palette_b())}, {lecb::costume(costume3_empty())}};
    return lecb::lec_file({r0, r1, r2});
}

// --- Running the program. ---

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string read_file(const fs::path &p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs program with args in cwd, standard output and error captured.
Outcome run_program(const std::string &program, const std::vector<std::string> &args, const fs::path &cwd) {
    const fs::path out = cwd / ".run-out", err = cwd / ".run-err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    Outcome r;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int wstatus;
        waitpid(pid, &wstatus, 0);
        r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = read_file(out);
    r.err = read_file(err);
    fs::remove(out);
    fs::remove(err);
    return r;
}

// A fresh directory holding test.lec.
class ExporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/vestrel-export-test.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        lec = dir / "test.lec";
        ASSERT_TRUE(lecb::write_file(lec, test_file()));
    }
    void TearDown() override { fs::remove_all(dir); }

    Outcome exporter(const std::vector<std::string> &args) { return run_program(EXPORTER_BIN, args, dir); }

    // Every file under the directory but test.lec, as paths relative to it.
    std::set<std::string> written() const {
        std::set<std::string> files;
        for (const auto &e : fs::recursive_directory_iterator(dir)) {
            if (!e.is_directory() && e.path() != lec) files.insert(fs::relative(e.path(), dir).string());
        }
        return files;
    }

    fs::path dir, lec;
};

// --- Reading back. ---

struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba &o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

struct Picture {
    int width = 0, height = 0;
    std::vector<Rgba> pixels;  // row by row
    Rgba at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// The image as ImageMagick reads it.
Picture read_picture(const fs::path &file) {
    Picture p;
    const fs::path tmp = file.parent_path();
    const Outcome size = run_program(IM_IDENTIFY, {"-format", "%w %h", file.string()}, tmp);
    std::istringstream(size.out) >> p.width >> p.height;
    const Outcome raw = run_program(IM_CONVERT, {file.string(), "-depth", "8", "rgba:-"}, tmp);
    for (size_t i = 0; i + 3 < raw.out.size(); i += 4) {
        const auto *b = reinterpret_cast<const unsigned char *>(raw.out.data() + i);
        p.pixels.push_back(Rgba{b[0], b[1], b[2], b[3]});
    }
    return p;
}

// The PNG palette as ImageMagick reports it, entry 0 first, as "r,g,b".
std::vector<std::string> read_colormap(const fs::path &file) {
    const Outcome r = run_program(IM_IDENTIFY, {"-verbose", file.string()}, file.parent_path());
    std::vector<std::string> entries;
    std::istringstream lines(r.out);
    std::string line;
    bool in_map = false;
    while (std::getline(lines, line)) {
        if (line.find("Colormap:") != std::string::npos) {
            in_map = true;
            continue;
        }
        int n, red, green, blue;
        if (in_map && std::sscanf(line.c_str(), " %d: (%d,%d,%d", &n, &red, &green, &blue) == 4) {
            entries.push_back(std::to_string(red) + "," + std::to_string(green) + "," + std::to_string(blue));
        } else if (in_map) {
            break;
        }
    }
    return entries;
}

// The core's own decode of costume n at 32 bits per pixel, the palette in
// force being the one that paging from costume 0 gives.
void decode_as_viewer(int n) {
    use_depth(32);
    ASSERT_TRUE(load_bytes(test_file()));
    for (int i = 0; i <= n; ++i) ASSERT_TRUE(load_room_palette(loaded_file().index.entries[size_t(i)].palette_block));
    ASSERT_TRUE(decode_costume(loaded_file().index.entries[size_t(n)].costume_block));
}

Rgba bitmap_pixel(BITMAP *bmp, int x, int y) {
    const int c = getpixel(bmp, x, y);
    return Rgba{getr32(c), getg32(c), getb32(c), 255};
}

std::string python_json(const std::string &script, const fs::path &json_file) {
    const Outcome r = run_program(PYTHON3, {"-c", script, json_file.string()}, json_file.parent_path());
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// --- The options, as a table of runs. ---

struct RunCase {
    const char *name;
    std::vector<std::string> args;  // "LEC" stands for the file under test
    int status;
    std::set<std::string> files;    // everything the run leaves
    std::vector<std::string> err;   // texts standard error must hold
    std::string out;                // a text standard output must hold
    bool err_empty = false;
};

const std::set<std::string> kCostume0 = {"c0_t0_i0.png", "c0_t0_i2.png", "c0_t2_i0.png"};
const char *kMalformed = "vestrel-export: costume 1: This is not a valid costume file\n";

TEST_F(ExporterTest, OptionsTable) {
    const std::vector<RunCase> cases = {
        {"every costume into the current directory; the malformed one is skipped",
         {"LEC"}, 1,
         {"c0_t0_i0.png", "c0_t0_i2.png", "c0_t2_i0.png", "c2_t0_i0.png", "c2_t0_i1.png", "index.json"},
         {kMalformed, "5 images of 3 costumes written to .\n"}, ""},
        {"a list of numbers and ranges, into a new directory",
         {"-o", "out/sub", "-c", "0,2-3", "LEC"}, 0,
         {"out/sub/c0_t0_i0.png", "out/sub/c0_t0_i2.png", "out/sub/c0_t2_i0.png", "out/sub/c2_t0_i0.png",
          "out/sub/c2_t0_i1.png", "out/sub/index.json"},
         {"5 images of 3 costumes written to out/sub\n"}, ""},
        {"PCX", {"--format", "pcx", "--output", "out", "--costume", "2", "LEC"}, 0,
         {"out/c2_t0_i0.pcx", "out/c2_t0_i1.pcx", "out/index.json"}, {"2 images of 1 costume written to out\n"}, ""},
        {"sheets", {"-s", "-o", "out", "-c", "0", "LEC"}, 0,
         {"out/c0_t0_i0.png", "out/c0_t0_i2.png", "out/c0_t2_i0.png", "out/c0_sheet.png", "out/c0_sheet.json", "out/index.json"},
         {"3 images and 1 sheet of 1 costume written to out\n"}, ""},
        {"quiet", {"-q", "-o", "out", "-c", "0", "LEC"}, 0,
         {"out/c0_t0_i0.png", "out/c0_t0_i2.png", "out/c0_t2_i0.png", "out/index.json"}, {}, "", true},
        {"quiet still reports failures", {"-q", "-c", "1", "LEC"}, 1, {"index.json"}, {kMalformed}, ""},
        {"a costume without images is exported with none", {"-c", "3", "LEC"}, 0, {"index.json"},
         {"0 images of 1 costume written to .\n"}, ""},
        {"list", {"-l", "LEC"}, 1, {}, {kMalformed},
         "total: 4 costumes, 3 tables with images, 5 valid images, 1 not decoded\n"},
        {"list of some", {"--list", "-c", "0,3", "LEC"}, 0, {}, {},
         // Costume 0: three records of 12 bytes and a run a pixel (6, 8
         // and 1 pixels), with no byte to spare.
         "costume  room  palette  layout  colours  tables  images  image bytes used/capacity\n"
         "      0     0  CLUT     MI2          16       2       3         51/51\n"
         "      3     2  APAL     MI2          16       0       0          0/0\n"
         "total: 2 costumes, 2 tables with images, 3 valid images\n"},
        {"help", {"--help"}, 0, {}, {}, "Usage: vestrel-export [OPTIONS] FILE.lec [FILE.lec ...]\n", true},
        {"help names the default transparent index", {"--help"}, 0, {}, {},
         "(default: " + std::to_string(kDefaultTransparentIndex) + "); none keeps every pixel opaque\n", true},
        {"version", {"-V"}, 0, {}, {}, std::string("vestrel-export ") + VESTREL_VERSION + "\n", true},
        {"no file", {"-o", "out"}, 2, {}, {"vestrel-export: no LEC file given\n", "--help"}, ""},
        {"two files that would share a folder", {"LEC", "LEC"}, 2, {}, {"would both write into"}, ""},
        {"unknown option", {"--colour", "LEC"}, 2, {}, {"unknown option '--colour'"}, ""},
        {"missing argument", {"LEC", "-o"}, 2, {}, {"option '-o' needs an argument"}, ""},
        {"bad format", {"-f", "gif", "LEC"}, 2, {}, {"invalid format 'gif'"}, ""},
        // A file and itself: no image differs, and the costume neither
        // can decode (the same bytes) is left out, not a failure.
        {"changes of a file against itself", {"--changes", "LEC", "-o", "out", "LEC"}, 0, {"out/index.json"},
         {"0 images of 0 costumes written to out\n"}, ""},
        {"changes with a sheet", {"--changes", "LEC", "-s", "LEC"}, 2, {},
         {"--changes writes images only; it cannot go with --sheet"}, ""},
        {"changes of two edits", {"--changes", "LEC", "LEC", "LEC"}, 2, {},
         {"--changes compares one edited file with the original"}, ""},
        {"range backwards", {"-c", "3-1", "LEC"}, 2, {}, {"invalid costume list '3-1'"}, ""},
        {"list with an empty item", {"-c", "0,,2", "LEC"}, 2, {}, {"invalid costume list"}, ""},
        {"costume not in the file", {"-c", "2-9", "LEC"}, 2, {},
         {"vestrel-export: costume 4 is not in the file (its costumes are 0 to 3)\n"}, ""},
        {"transparency for PCX", {"-f", "pcx", "-t", "0", "LEC"}, 2, {}, {"PNG only"}, ""},
        {"no transparency for PCX, as PCX always is", {"-q", "-f", "pcx", "-t", "none", "-o", "out", "-c", "2", "LEC"},
         0, {"out/c2_t0_i0.pcx", "out/c2_t0_i1.pcx", "out/index.json"}, {}, "", true},
        {"transparent index out of range", {"-t", "32", "LEC"}, 2, {}, {"invalid transparent index '32'"}, ""},
        {"transparent index neither a number nor none", {"-t", "None", "LEC"}, 2, {},
         {"invalid transparent index 'None' (a colour-map index, 0 to 31, or none)"}, ""},
        {"json without list", {"--json", "LEC"}, 2, {}, {"--json goes with --list"}, ""},
        {"frame rate too low", {"--fps", "0", "LEC"}, 2, {}, {"invalid frame rate '0' (frames per second, 1 to 50)"}, ""},
        {"frame rate too high", {"-g", "--fps", "51", "LEC"}, 2, {}, {"invalid frame rate '51'"}, ""},
        // Values are checked as the program takes them: the last one given
        // counts, --help wins over a bad one, and numbers are plain decimal
        // digits (no sign; a leading zero is no octal, as C's strtoll reads it).
        {"the last value given counts", {"-q", "--fps", "0", "--fps", "5", "-o", "out", "-c", "0", "LEC"}, 0,
         {"out/c0_t0_i0.png", "out/c0_t0_i2.png", "out/c0_t2_i0.png", "out/index.json"}, {}, "", true},
        {"help wins over a bad value", {"--fps", "0", "--help"}, 0, {}, {},
         "Usage: vestrel-export [OPTIONS] FILE.lec [FILE.lec ...]\n", true},
        {"a signed number", {"-t", "+1", "LEC"}, 2, {}, {"invalid transparent index '+1'"}, ""},
        {"a leading zero", {"-q", "-t", "09", "-o", "out", "-c", "0", "LEC"}, 0,
         {"out/c0_t0_i0.png", "out/c0_t0_i2.png", "out/c0_t2_i0.png", "out/index.json"}, {}, "", true},
        {"missing file", {"nothing.lec"}, 1, {}, {"vestrel-export: nothing.lec: Cannot open LEC file: No such file or directory\n"}, ""},
        {"not a LEC file", {"notlec.lec"}, 1, {"notlec.lec"},
         {"vestrel-export: notlec.lec: This is not a valid LEC file\n"}, ""},
        {"output directory is a file", {"-o", "notlec.lec/out", "-c", "0", "LEC"}, 1, {"notlec.lec"},
         {"cannot create directory notlec.lec/out"}, ""},
    };
    for (const RunCase &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        ASSERT_TRUE(lecb::write_file(lec, test_file()));
        ASSERT_TRUE(lecb::write_file(dir / "notlec.lec", Bytes{'h', 'e', 'l', 'l', 'o'}));
        std::vector<std::string> args;
        for (const std::string &a : c.args) args.push_back(a == "LEC" ? lec.string() : a);
        const Outcome r = exporter(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        std::set<std::string> files = written();
        if (!c.files.count("notlec.lec")) files.erase("notlec.lec");
        EXPECT_EQ(files, c.files);
        for (const std::string &text : c.err) {
            EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
        }
        if (c.err_empty) {
            EXPECT_EQ(r.err, "");
        }
        if (c.out.empty()) {
            EXPECT_EQ(r.out, "");
        } else {
            EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        }
    }
}

// --- Pixels and palettes. ---

// With -t none, every PNG pixel has the colour the viewer paints at 32
// bits per pixel, opaque; the palette is the colour map through the room palette, in
// colour-map order. Costume 2's room has no palette: it is painted with
// the one in force after costume 1, also when only costume 2 is asked for.
TEST_F(ExporterTest, PngPixelsAndPaletteAreTheViewers) {
    for (int n : {0, 2}) {
        SCOPED_TRACE(n);
        const Outcome r = exporter({"-q", "-t", "none", "-o", "out", "-c", std::to_string(n), lec.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        decode_as_viewer(n);
        std::vector<std::string> expected_map;
        for (int c = 0; c < costume.color_count; ++c) {
            const lecb::Rgb rgb = palette_a()[costume.color_map[c]];
            expected_map.push_back(std::to_string(rgb.r) + "," + std::to_string(rgb.g) + "," + std::to_string(rgb.b));
        }
        int checked = 0;
        for (int t = 0; t < kTableCount; ++t) {
            for (int i = 0; i < costume.tables[t].image_count; ++i) {
                const ImageSlot &slot = costume.tables[t].slots[i];
                if (!slot.valid) continue;
                const fs::path png = dir / "out" / ("c" + std::to_string(n) + "_t" + std::to_string(t) + "_i" +
                                                    std::to_string(i) + ".png");
                const Picture p = read_picture(png);
                ASSERT_EQ(p.width, slot.width);
                ASSERT_EQ(p.height, slot.height);
                ASSERT_EQ(p.pixels.size(), size_t(slot.width) * slot.height);
                for (int y = 0; y < p.height; ++y)
                    for (int x = 0; x < p.width; ++x)
                        ASSERT_EQ(p.at(x, y), bitmap_pixel(slot_bitmap(t, i), x, y)) << png << " " << x << "," << y;
                EXPECT_EQ(read_colormap(png), expected_map) << png;
                ++checked;
            }
        }
        EXPECT_EQ(checked, 3 - n / 2);  // costume 0 has 3 images, costume 2 has 2
        release_all();
        fs::remove_all(dir / "out");
    }
}

// Exactly the pixels of the transparent colour-map index are transparent,
// the others keep their colour, opaque: index 0 without -t, the one -t
// names, none with -t none, nor with -t 16: costume 0's 16 colours end at
// 15, and -t names no entry of it.
TEST_F(ExporterTest, TransparentIndex) {
    struct Case {
        std::vector<std::string> args;
        int clear;  // the index written transparent, -1 none
    };
    const lecb::CostumeSpec spec = costume0();
    // Images 0 and 1 of the fixture are slots 0 and 2 of table 0; between
    // them they hold indices 0 and 10.
    const std::pair<const char *, const lecb::Image *> files[] = {{"c0_t0_i0.png", &spec.images[0]},
                                                                  {"c0_t0_i2.png", &spec.images[1]}};
    for (const Case &c : {Case{{}, kDefaultTransparentIndex}, Case{{"-t", "10"}, 10}, Case{{"-t", "none"}, -1},
                          Case{{"-t", "16"}, -1}}) {
        SCOPED_TRACE(c.args.empty() ? "no -t" : c.args[1]);
        fs::remove_all(dir / "out");
        std::vector<std::string> args{"-q", "-o", "out", "-c", "0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(lec.string());
        const Outcome r = exporter(args);
        ASSERT_EQ(r.status, 0) << r.err;
        int clear = 0;
        for (const auto &[name, img] : files) {
            const Picture p = read_picture(dir / "out" / name);
            ASSERT_EQ(p.pixels.size(), img->pixels.size()) << name;
            for (int y = 0; y < img->height; ++y) {
                for (int x = 0; x < img->width; ++x) {
                    const uint8_t index = img->pixels[size_t(y) * img->width + size_t(x)];
                    const lecb::Rgb rgb = palette_a()[spec.color_map[index]];
                    const Rgba got = p.at(x, y);
                    if (index == c.clear) {
                        EXPECT_EQ(got.a, 0) << name << " " << x << "," << y;
                        ++clear;
                    } else {
                        EXPECT_EQ(got, (Rgba{rgb.r, rgb.g, rgb.b, 255})) << name << " " << x << "," << y;
                    }
                }
            }
        }
        EXPECT_EQ(clear > 0, c.clear >= 0);  // the fixture holds the index made transparent
    }
}

// PCX files, from the exporter's own encoder, are byte for byte what the
// viewer's writer (the graphics library's) makes of the bitmaps it decodes
// at 32 bits per pixel.
TEST_F(ExporterTest, PcxIsTheViewersFile) {
    const Outcome r = exporter({"-q", "-o", "out", "-c", "2", "-f", "pcx", lec.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    decode_as_viewer(2);
    for (int i = 0; i < 2; ++i) {
        const std::string name = "c2_t0_i" + std::to_string(i) + ".pcx";
        const fs::path mine = dir / ("viewer_" + name);
        Error error;
        ASSERT_TRUE(write_bitmap_pcx(mine.string(), slot_bitmap(0, i), error)) << error.text();
        EXPECT_EQ(read_file(dir / "out" / name), read_file(mine)) << name;
    }
    release_all();
}

// The sheet of costume 0: images 3x2 at (-2,-3) and 2x4 at (1,-1) in
// table 0, 1x1 at (-4,2) in table 2. Cells are 7 x 6 (x from -4 to 3, y
// from -3 to 3), the reference point at (4, 3) in each, two columns and
// two rows: the sheet is 14 x 12 and the images' top left corners lie at
// (4 - 2, 3 - 3) = (2, 0), (7 + 4 + 1, 3 - 1) = (12, 2) and
// (4 - 4, 6 + 3 + 2) = (0, 11). Pixels of colour-map index 0 are
// transparent, as without -t in every PNG file.
TEST_F(ExporterTest, SheetCellsLineUpOnTheReferencePoint) {
    const Outcome r = exporter({"-q", "-s", "-o", "out", "-c", "0", lec.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const Picture sheet = read_picture(dir / "out" / "c0_sheet.png");
    ASSERT_EQ(sheet.width, 14);
    ASSERT_EQ(sheet.height, 12);
    decode_as_viewer(0);
    struct Placed {
        int table, slot, spec_image, left, top;
    };
    const Placed placed[] = {{0, 0, 0, 2, 0}, {0, 2, 1, 12, 2}, {2, 0, 2, 0, 11}};
    const lecb::CostumeSpec spec = costume0();
    std::vector<bool> covered(size_t(sheet.width * sheet.height), false);
    int clear = 0;
    for (const Placed &p : placed) {
        const ImageSlot &slot = costume.tables[p.table].slots[p.slot];
        const lecb::Image &img = spec.images[size_t(p.spec_image)];
        for (int y = 0; y < slot.height; ++y) {
            for (int x = 0; x < slot.width; ++x) {
                const Rgba got = sheet.at(p.left + x, p.top + y);
                if (img.pixels[size_t(y) * img.width + size_t(x)] == kDefaultTransparentIndex) {
                    EXPECT_EQ(got.a, 0) << "table " << p.table << " slot " << p.slot << " at " << x << "," << y;
                    ++clear;
                } else {
                    EXPECT_EQ(got, bitmap_pixel(slot_bitmap(p.table, p.slot), x, y))
                        << "table " << p.table << " slot " << p.slot << " at " << x << "," << y;
                }
                covered[size_t((p.top + y) * sheet.width + p.left + x)] = true;
            }
        }
    }
    EXPECT_GT(clear, 0);  // image 0 holds index 0
    for (int y = 0; y < sheet.height; ++y) {
        for (int x = 0; x < sheet.width; ++x) {
            if (!covered[size_t(y * sheet.width + x)]) {
                EXPECT_EQ(sheet.at(x, y).a, 0) << x << "," << y;
            }
        }
    }
    release_all();

    // index.json tells where the cells and the reference point are.
    const std::string got = python_json(
        "import json, sys\n"
        "s = json.load(open(sys.argv[1]))['costumes'][0]['sheet']\n"
        "print(s['file'], s['rows'], s['columns'], s['cell_width'], s['cell_height'], s['origin_x'], s['origin_y'], "
        "s['tables'])\n",
        dir / "out" / "index.json");
    EXPECT_EQ(got, "c0_sheet.png 2 2 7 6 4 3 [0, 2]\n");
}

// Offsets far apart would make cells of 65536 x 65536 pixels: the sheet
// is refused with a message instead of allocating gigabytes, and the
// images themselves are still written.
TEST_F(ExporterTest, SheetTooLargeIsReportedNotAllocated) {
    lecb::CostumeSpec c;
    c.images = {image(1, 1, -32768, -32768, 16, 0), image(1, 1, 32767, 32767, 16, 1)};
    c.tables = {{Slot::of(0), Slot::of(1)}};
    ASSERT_TRUE(lecb::write_file(lec, lecb::lec_file({lecb::Room{{lecb::clut(palette_a())}, {lecb::costume(c)}}})));
    const Outcome r = exporter({"-s", "-o", "out", lec.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "vestrel-export: costume 0: the sheet would be 131072 x 65536 pixels, too large; not written\n"
              "2 images and 0 sheets of 1 costume written to out\n");
    EXPECT_EQ(written(), (std::set<std::string>{"out/c0_t0_i0.png", "out/c0_t0_i1.png", "out/index.json"}));
}

// --- Files in the way. ---

// Without --force nothing is written and the first file in the way, in
// writing order, is named; with it, everything is written over.
TEST_F(ExporterTest, ExistingFilesNeedForce) {
    fs::create_directories(dir / "out");
    ASSERT_TRUE(lecb::write_file(dir / "out" / "index.json", Bytes{'o', 'l', 'd'}));
    ASSERT_TRUE(lecb::write_file(dir / "out" / "c0_t2_i0.png", Bytes{'o', 'l', 'd'}));
    const std::set<std::string> before = written();

    Outcome r = exporter({"-o", "out", "-c", "0", lec.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vestrel-export: out/c0_t2_i0.png exists; nothing written (--force replaces it)\n");
    EXPECT_EQ(written(), before);
    EXPECT_EQ(read_file(dir / "out" / "c0_t2_i0.png"), "old");

    r = exporter({"-q", "--force", "-o", "out", "-c", "0", lec.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(written(), (std::set<std::string>{"out/c0_t0_i0.png", "out/c0_t0_i2.png", "out/c0_t2_i0.png",
                                                "out/index.json"}));
    EXPECT_EQ(read_picture(dir / "out" / "c0_t2_i0.png").width, 1);
    EXPECT_NE(read_file(dir / "out" / "index.json"), "old");
}

// A folder that takes no file: the first write that fails ends the run
// with one message (not one per file), and nothing more is tried, not
// even index.json. A read-only mount refuses root too.
TEST_F(ExporterTest, UnwritableFolderStopsAtTheFirstWrite) {
    const fs::path ro = dir / "ro";
    fs::create_directory(ro);
    if (mount("tmpfs", ro.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a read-only tmpfs here: " << std::strerror(errno);
    }
    const Outcome r = exporter({"-q", "-s", "-g", "-o", "ro", lec.string()});
    const Outcome listed = run_program("/bin/ls", {"-A", "ro"}, dir);
    umount2(ro.c_str(), MNT_DETACH);
    EXPECT_EQ(r.status, 1);
    // The malformed costume's line, then the one failed write.
    EXPECT_EQ(r.err, std::string(kMalformed) +
                         "vestrel-export: costume 0: cannot write ro/c0_t0_i0.png: creating the temporary file failed: "
                         "Read-only file system; "
                         "nothing more written of this file\n");
    EXPECT_EQ(listed.out, "");
}

// On a terminal the progress line is wiped with spaces before the summary
// (no terminal escape, which Windows' classic console would print as it is).
TEST_F(ExporterTest, ProgressLineIsWipedWithSpaces) {
    const Outcome r = run_program("/usr/bin/script", {"-qec", std::string(EXPORTER_BIN) + " -o out -c 0,2 " + lec.string(),
                                                      "/dev/null"}, dir);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\rcostume 1 of 2\rcostume 2 of 2\r" + std::string(14, ' ') +
                         "\r5 images of 2 costumes written to out\r\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
}

// --- JSON. ---

TEST_F(ExporterTest, ListJsonParsesBack) {
    const Outcome r = exporter({"--list", "--json", lec.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, kMalformed);
    ASSERT_TRUE(lecb::write_file(dir / "list.json", Bytes(r.out.begin(), r.out.end())));
    const std::string got = python_json(
        "import json, sys\n"
        "d = json.load(open(sys.argv[1]))\n"
        "for c in d['costumes']:\n"
        "    print(c['number'], c['room'], c['palette'], c.get('layout'), c.get('colors'),\n"
        "          c.get('tables_with_images'), c.get('valid_images'), c.get('error'), c.get('image_bytes'))\n"
        "t = d['total']\n"
        "print(t['costumes'], t['tables_with_images'], t['valid_images'], t['failed'])\n",
        dir / "list.json");
    // image_bytes: each record 12 bytes and a run a pixel (costume 0: 6,
    // 8 and 1 pixels; costume 2: 15 and 16), none to spare.
    EXPECT_EQ(got,
              "0 0 CLUT MI2 16 2 3 None {'used': 51, 'capacity': 51}\n"
              "1 0 CLUT None None None None This is not a valid costume file None\n"
              "2 1 none DOTT 32 1 2 None {'used': 55, 'capacity': 55}\n"
              "3 2 APAL MI2 16 0 0 None {'used': 0, 'capacity': 0}\n"
              "4 3 5 1\n");
}

// index.json: each exported costume with its colour map as RGB, and each
// image with its table, slot, size, offsets and file, which exists.
TEST_F(ExporterTest, IndexJsonDescribesTheExport) {
    const Outcome r = exporter({"-q", "-o", "out", lec.string()});
    EXPECT_EQ(r.status, 1);
    const std::string got = python_json(
        "import json, os, sys\n"
        "d = json.load(open(sys.argv[1]))\n"
        "print(d['format'], d['transparent'], [c['number'] for c in d['costumes']])\n"
        "for c in d['costumes']:\n"
        "    print(c['number'], c['room'], c['palette'], c['layout'], c['colors'], len(c['color_map']),\n"
        "          c['color_map'][1], c['palette_indices'][1], c['image_bytes'])\n"
        "    for i in c['images']:\n"
        "        print(' ', i['table'], i['slot'], i['width'], i['height'], i['x'], i['y'], i['file'],\n"
        "              os.path.exists(os.path.join(os.path.dirname(sys.argv[1]), i['file'])))\n",
        dir / "out" / "index.json");
    // Colour-map entry 1 of costume 0 is palette index 27, of costume 2
    // index 101; palette A's entry i is (i, 255 - i, 7i mod 256).
    EXPECT_EQ(got,
              "png 0 [0, 2, 3]\n"
              "0 0 CLUT MI2 16 16 [27, 228, 189] 27 {'used': 51, 'capacity': 51}\n"
              "  0 0 3 2 -2 -3 c0_t0_i0.png True\n"
              "  0 2 2 4 1 -1 c0_t0_i2.png True\n"
              "  2 0 1 1 -4 2 c0_t2_i0.png True\n"
              "2 1 none DOTT 32 32 [101, 154, 195] 101 {'used': 55, 'capacity': 55}\n"
              "  0 0 5 3 -2 -3 c2_t0_i0.png True\n"
              "  0 1 4 4 0 0 c2_t0_i1.png True\n"
              "3 2 APAL MI2 16 16 [255, 0, 0] 0 {'used': 0, 'capacity': 0}\n");

    // "transparent" says what the run used: the index -t names, null for
    // -t none and for PCX files, which have no transparency.
    const std::pair<std::vector<std::string>, const char *> runs[] = {
        {{"-t", "7"}, "7\n"}, {{"-t", "none"}, "None\n"}, {{"-f", "pcx"}, "None\n"}};
    for (const auto &[options, transparent] : runs) {
        SCOPED_TRACE(options[1]);
        std::vector<std::string> args{"-q", "--force", "-o", "out", "-c", "0"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(lec.string());
        ASSERT_EQ(exporter(args).status, 0);
        EXPECT_EQ(python_json("import json, sys\nprint(json.load(open(sys.argv[1]))['transparent'])\n",
                              dir / "out" / "index.json"),
                  transparent);
    }
}

}  // namespace

// Run data cut by the end of the file leaves the rest of the image as the
// viewer shows it: black, not the colour of colour-map entry 0.
TEST_F(ExporterTest, PixelsNoRunReachedStayBlack) {
    lecb::CostumeSpec c;
    for (int i = 0; i < 16; ++i) c.color_map[size_t(i)] = uint8_t(20 + 7 * i);
    Image cut;
    cut.width = cut.height = 2;
    cut.runs = Bytes{0x32};  // two pixels of index 3 (column 0), then the file ends
    c.images = {cut};
    c.tables = {{Slot::of(0)}};
    lecb::Room room{{lecb::clut(palette_a())}, {lecb::costume(c)}};
    ASSERT_TRUE(lecb::write_file(lec, lecb::lec_file({room})));

    const Outcome r = exporter({"-q", "-o", "out", lec.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const Picture p = read_picture(dir / "out" / "c0_t0_i0.png");
    ASSERT_EQ(p.pixels.size(), 4u);
    const lecb::Rgb three = palette_a()[c.color_map[3]];
    const Rgba painted{three.r, three.g, three.b, 255}, black{0, 0, 0, 255};
    EXPECT_EQ(p.at(0, 0), painted);
    EXPECT_EQ(p.at(0, 1), painted);
    EXPECT_EQ(p.at(1, 0), black);
    EXPECT_EQ(p.at(1, 1), black);
}

// --- Animations. ---

namespace {

// The frames of a GIF as ImageMagick plays them (coalesced: each frame as
// shown, after the previous one was disposed of), all of the canvas size.
std::vector<Picture> read_gif_frames(const fs::path &file) {
    const fs::path tmp = file.parent_path();
    int width = 0, height = 0;
    const Outcome size = run_program(IM_IDENTIFY, {"-format", "%W %H\n", file.string()}, tmp);
    std::istringstream(size.out) >> width >> height;
    const Outcome raw = run_program(IM_CONVERT, {file.string(), "-coalesce", "-depth", "8", "rgba:-"}, tmp);
    std::vector<Picture> frames;
    const size_t frame_bytes = size_t(width) * size_t(height) * 4;
    if (frame_bytes == 0) return frames;
    for (size_t at = 0; at + frame_bytes <= raw.out.size(); at += frame_bytes) {
        Picture p;
        p.width = width;
        p.height = height;
        for (size_t i = at; i < at + frame_bytes; i += 4) {
            const auto *b = reinterpret_cast<const unsigned char *>(raw.out.data() + i);
            p.pixels.push_back(Rgba{b[0], b[1], b[2], b[3]});
        }
        frames.push_back(std::move(p));
    }
    return frames;
}

}  // namespace

// Costume 0's cells are 7 x 6 with the reference point at (4, 3) (see
// SheetCellsLineUpOnTheReferencePoint). Each frame of a table's GIF shows
// its image at the reference point plus its offsets, the viewer's colours,
// and nothing else: the rest is transparent, the previous frame gone. The
// pixels of the transparent colour-map index are transparent too: 0
// without -t, the one -t names, none with -t none.
TEST_F(ExporterTest, GifFramesAreTheImagesOnTheCell) {
    struct Placed {
        int slot, spec_image, left, top;
    };
    struct Animation {
        int table;
        std::vector<Placed> frames;
    };
    const std::vector<Animation> animations = {{0, {{0, 0, 2, 0}, {2, 1, 5, 2}}}, {2, {{0, 2, 0, 5}}}};
    const lecb::CostumeSpec spec = costume0();
    const std::pair<const char *, int> cases[] = {{nullptr, kDefaultTransparentIndex}, {"none", -1}, {"10", 10}};
    for (const auto &[option, transparent] : cases) {
        SCOPED_TRACE(option ? std::string("-t ") + option : "no -t");
        fs::remove_all(dir / "out");
        std::vector<std::string> args{"-q", "-g", "-o", "out", "-c", "0"};
        if (option) args.insert(args.end(), {"-t", option});
        args.push_back(lec.string());
        const Outcome r = exporter(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::exists(dir / "out" / "c0_t0.gif"));
        EXPECT_TRUE(fs::exists(dir / "out" / "c0_t2.gif"));
        EXPECT_FALSE(fs::exists(dir / "out" / "c0_t1.gif"));  // table 1 has no images
        decode_as_viewer(0);
        int cleared = 0;
        for (const Animation &a : animations) {
            const fs::path gif = dir / "out" / ("c0_t" + std::to_string(a.table) + ".gif");
            const std::vector<Picture> frames = read_gif_frames(gif);
            ASSERT_EQ(frames.size(), a.frames.size()) << gif;
            for (size_t f = 0; f < frames.size(); ++f) {
                const Picture &p = frames[f];
                const Placed &at = a.frames[f];
                ASSERT_EQ(p.width, 7);
                ASSERT_EQ(p.height, 6);
                const ImageSlot &slot = costume.tables[a.table].slots[at.slot];
                const lecb::Image &img = spec.images[size_t(at.spec_image)];
                for (int y = 0; y < p.height; ++y) {
                    for (int x = 0; x < p.width; ++x) {
                        const int ix = x - at.left, iy = y - at.top;
                        const bool inside = ix >= 0 && iy >= 0 && ix < slot.width && iy < slot.height;
                        const Rgba got = p.at(x, y);
                        if (!inside) {
                            EXPECT_EQ(got.a, 0) << gif << " frame " << f << " at " << x << "," << y;
                        } else if (img.pixels[size_t(iy) * img.width + size_t(ix)] == transparent) {
                            EXPECT_EQ(got.a, 0) << gif << " frame " << f << " at " << x << "," << y;
                            ++cleared;
                        } else {
                            EXPECT_EQ(got, bitmap_pixel(slot_bitmap(a.table, at.slot), ix, iy))
                                << gif << " frame " << f << " at " << x << "," << y;
                        }
                    }
                }
            }
        }
        release_all();
        EXPECT_EQ(cleared > 0, transparent >= 0);  // the fixture holds that index
    }
}

// --fps sets every frame's delay, in hundredths of a second rounded to
// the nearest; the animation loops forever.
TEST_F(ExporterTest, GifDelayAndLooping) {
    struct Rate {
        const char *fps;  // nullptr: the default
        const char *delays;
    };
    for (const Rate &rate : {Rate{nullptr, "10 10 "}, Rate{"3", "33 33 "}, Rate{"40", "3 3 "}, Rate{"50", "2 2 "}}) {
        SCOPED_TRACE(rate.fps ? rate.fps : "default");
        fs::remove_all(dir / "out");
        std::vector<std::string> args{"-q", "-g", "-o", "out", "-c", "0"};
        if (rate.fps) args.insert(args.end(), {"--fps", rate.fps});
        args.push_back(lec.string());
        const Outcome r = exporter(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const fs::path gif = dir / "out" / "c0_t0.gif";
        EXPECT_EQ(run_program(IM_IDENTIFY, {"-format", "%T ", gif.string()}, dir).out, rate.delays);
        const std::string verbose = run_program(IM_IDENTIFY, {"-verbose", gif.string()}, dir).out;
        EXPECT_NE(verbose.find("Iterations: 0"), std::string::npos) << verbose;
    }
}

// The sheet data held against the sheet's pixels: each frame's rectangle,
// cut out of the sheet, holds its image at pivot x cell size plus the
// image's offsets, transparent around it; the anchor is the pivot; the
// frame tags give each table's first and last frame, and the animations
// the same tables' frames by name, in slot order (table 0 skips its
// empty slot 1).
TEST_F(ExporterTest, SheetDataDescribesTheSheet) {
    // -t none: every pixel of an image keeps the viewer's colour (the
    // sheet's transparent index is SheetCellsLineUpOnTheReferencePoint's).
    const Outcome r = exporter({"-q", "-s", "-t", "none", "--fps", "4", "-o", "out", "-c", "0", lec.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string data = python_json(
        "import json, sys\n"
        "d = json.load(open(sys.argv[1]))\n"
        "for name, f in d['frames'].items():\n"
        "    r, s = f['frame'], f['spriteSourceSize']\n"
        "    assert f['sourceSize'] == {'w': r['w'], 'h': r['h']} and s == {'x': 0, 'y': 0, 'w': r['w'], 'h': r['h']}\n"
        "    assert f['rotated'] is False and f['trimmed'] is False\n"
        "    assert f['anchor'] == f['pivot'], (name, f['anchor'], f['pivot'])\n"
        "    print(name, r['x'], r['y'], r['w'], r['h'], f['pivot']['x'] * r['w'], f['pivot']['y'] * r['h'], "
        "f['duration'])\n"
        "m = d['meta']\n"
        "print(m['image'], m['size']['w'], m['size']['h'], m['format'], m['scale'])\n"
        "for t in m['frameTags']:\n"
        "    print(t['name'], t['from'], t['to'], t['direction'])\n"
        "for name, frames in d['animations'].items():\n"
        "    print(name, ' '.join(frames))\n",
        dir / "out" / "c0_sheet.json");
    EXPECT_EQ(data,
              "c0_t0_i0 0 0 7 6 4.0 3.0 250\n"
              "c0_t0_i2 7 0 7 6 4.0 3.0 250\n"
              "c0_t2_i0 0 6 7 6 4.0 3.0 250\n"
              "c0_sheet.png 14 12 I8 1\n"
              "t0 0 1 forward\n"
              "t2 2 2 forward\n"
              "t0 c0_t0_i0 c0_t0_i2\n"
              "t2 c0_t2_i0\n");

    // Cut each frame out of the sheet by the data and find its image where
    // the pivot and offsets put it.
    const Picture sheet = read_picture(dir / "out" / "c0_sheet.png");
    ASSERT_EQ(sheet.width, 14);
    ASSERT_EQ(sheet.height, 12);
    decode_as_viewer(0);
    std::istringstream lines(data);
    std::string name;
    int frames = 0;
    while (lines >> name && name.rfind("c0_t", 0) == 0) {
        int fx, fy, fw, fh, duration, table, slot;
        double px, py;
        lines >> fx >> fy >> fw >> fh >> px >> py >> duration;
        ASSERT_EQ(std::sscanf(name.c_str(), "c0_t%d_i%d", &table, &slot), 2) << name;
        const ImageSlot &img = costume.tables[table].slots[slot];
        ASSERT_TRUE(img.valid) << name;
        const int left = int(px) + img.x, top = int(py) + img.y;
        for (int y = 0; y < fh; ++y) {
            for (int x = 0; x < fw; ++x) {
                const Rgba got = sheet.at(fx + x, fy + y);
                const bool inside = x >= left && y >= top && x < left + img.width && y < top + img.height;
                if (inside) {
                    EXPECT_EQ(got, bitmap_pixel(slot_bitmap(table, slot), x - left, y - top)) << name << " at " << x << "," << y;
                } else {
                    EXPECT_EQ(got.a, 0) << name << " at " << x << "," << y;
                }
            }
        }
        ++frames;
        std::getline(lines, name);  // the rest of the line
    }
    EXPECT_EQ(frames, 3);
    release_all();
}

// When every image lies to one side of the reference point, the point lies
// outside the cell and the anchor and pivot go below 0 or past 1: they are
// written as they are, never clamped into the cell, since a sprite must
// still stand on that point. Each case is a costume of one image; its cell
// is the image itself.
TEST_F(ExporterTest, SheetAnchorOutsideTheCellStaysAsItIs) {
    struct Case {
        uint16_t w, h;
        int16_t x, y;
        const char *anchor;  // x y, as Python prints them
    };
    const Case cases[] = {
        {4, 2, 2, 3, "-0.5 -1.5"},   // right of and below the point
        {2, 4, -8, -6, "4.0 1.5"},   // left of and above it
        {5, 2, -2, 1, "0.4 -0.5"},   // astride it across, below it
    };
    std::vector<lecb::CostumeSpec> costumes;
    for (const Case &c : cases) {
        lecb::CostumeSpec one;
        one.images = {image(c.w, c.h, c.x, c.y, 16, 0)};
        one.tables = {{Slot::of(0)}};
        costumes.push_back(one);
    }
    lecb::Room room{{lecb::clut(palette_a())}, {}};
    for (const lecb::CostumeSpec &c : costumes) room.lflf_blocks.push_back(lecb::costume(c));
    ASSERT_TRUE(lecb::write_file(lec, lecb::lec_file({room})));
    const Outcome r = exporter({"-q", "-s", "-o", "out", lec.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    for (size_t n = 0; n < std::size(cases); ++n) {
        const std::string got = python_json(
            "import json, sys\n"
            "f = next(iter(json.load(open(sys.argv[1]))['frames'].values()))\n"
            "print(f['anchor']['x'], f['anchor']['y'], f['pivot'] == f['anchor'])\n",
            dir / "out" / ("c" + std::to_string(n) + "_sheet.json"));
        EXPECT_EQ(got, std::string(cases[n].anchor) + " True\n") << "costume " << n;
    }
}

// --- Several files. ---

// Each file into its own folder named after it; files that would share a
// folder are refused before anything is written; a bad file is reported
// by name and the others still exported; --list --json gives an array.
TEST_F(ExporterTest, SeveralFiles) {
    lecb::CostumeSpec other = costume2();
    other.dott = false;
    other.colors = 16;
    const Bytes second = lecb::lec_file({lecb::Room{{lecb::clut(palette_b())}, {lecb::costume(other)}}});
    ASSERT_TRUE(lecb::write_file(dir / "second.LEC", second));
    fs::create_directories(dir / "elsewhere");
    ASSERT_TRUE(lecb::write_file(dir / "elsewhere" / "test.lec", second));
    ASSERT_TRUE(lecb::write_file(dir / "bad.lec", Bytes{'h', 'e', 'l', 'l', 'o'}));
    ASSERT_TRUE(lecb::write_file(dir / "Test.lec", second));
    ASSERT_TRUE(lecb::write_file(dir / "\xc3\x89T\xc3\x89.lec", second));  // ÉTÉ
    ASSERT_TRUE(lecb::write_file(dir / "\xc3\xa9t\xc3\xa9.lec", second));  // été
    const std::set<std::string> inputs = written();

    struct Case {
        const char *name;
        std::vector<std::string> args;
        int status;
        std::set<std::string> files;   // beside the inputs
        std::vector<std::string> err;  // texts standard error must hold
    };
    const std::vector<Case> cases = {
        {"two files into two folders", {"-q", "-c", "0", "-o", "out", "test.lec", "second.LEC"}, 0,
         {"out/test/c0_t0_i0.png", "out/test/c0_t0_i2.png", "out/test/c0_t2_i0.png", "out/test/index.json",
          "out/second/c0_t0_i0.png", "out/second/c0_t0_i1.png", "out/second/index.json"},
         {}},
        {"the same name in two directories", {"-o", "out", "test.lec", "second.LEC", "elsewhere/test.lec"}, 2, {},
         {"'test.lec' and 'elsewhere/test.lec' would both write into out/test"}},
        // One folder on Windows and macOS: refused on every system, as a
        // run on Linux may write to such a disk.
        {"names that differ only in case", {"-o", "out", "test.lec", "Test.lec"}, 2, {},
         {"'test.lec' and 'Test.lec' would both write into out/Test"}},
        {"names that differ only in the case of letters outside ASCII",
         {"-o", "out", "\xc3\x89T\xc3\x89.lec", "\xc3\xa9t\xc3\xa9.lec"}, 2, {}, {"would both write into"}},
        {"a bad file among good ones", {"-q", "-c", "0", "-o", "out", "test.lec", "bad.lec", "second.LEC"}, 1,
         {"out/test/c0_t0_i0.png", "out/test/c0_t0_i2.png", "out/test/c0_t2_i0.png", "out/test/index.json",
          "out/second/c0_t0_i0.png", "out/second/c0_t0_i1.png", "out/second/index.json"},
         {"bad.lec", "This is not a valid LEC file"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "out");
        const Outcome r = exporter(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        std::set<std::string> expected = inputs;
        expected.insert(c.files.begin(), c.files.end());
        EXPECT_EQ(written(), expected);
        for (const std::string &text : c.err) EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
        if (c.err.empty()) {
            EXPECT_EQ(r.err, "");
        }
    }
    // The bad file's message is the only one, and it names the file.
    {
        fs::remove_all(dir / "out");
        const Outcome r = exporter({"-q", "-c", "0", "-o", "out", "test.lec", "bad.lec"});
        std::istringstream lines(r.err);
        std::string line;
        int count = 0;
        while (std::getline(lines, line)) {
            EXPECT_NE(line.find("bad.lec"), std::string::npos) << line;
            ++count;
        }
        EXPECT_EQ(count, 1) << r.err;
    }

    const Outcome r = exporter({"--list", "--json", "-c", "0", "test.lec", "second.LEC"});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(lecb::write_file(dir / "list.json", Bytes(r.out.begin(), r.out.end())));
    const std::string got = python_json(
        "import json, sys\n"
        "d = json.load(open(sys.argv[1]))\n"
        "print(type(d).__name__, len(d))\n"
        "for doc in d:\n"
        "    print(doc.get('file'), [(c['number'], c.get('colors'), c.get('valid_images')) for c in doc['costumes']])\n",
        dir / "list.json");
    EXPECT_EQ(got,
              "list 2\n"
              "test.lec [(0, 16, 3)]\n"
              "second.LEC [(0, 16, 2)]\n");
}

// Hostile files: what fuzzing and the review of the decoder's bounds found,
// one table row per finding, and the decoder's pixel cap; and what the
// fuzzing of the command lines found.
#include <allegro.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "command_line/command_line.h"
#include "lec/costume.h"
#include "lec/palette.h"
#include "heap_in_use.h"
#include "lec/lecfile.h"
#include "test_support.h"
#include "viewer/bitmaps.h"

namespace {

// One costume whose tables 0..14 hold `slots` slots in all, every one
// naming the same image record of width x height with the given run data.
lecb::Bytes costume_of_slots(int slots, uint16_t width, uint16_t height, const lecb::Bytes &runs) {
    lecb::CostumeSpec c;
    lecb::Image img;
    img.width = width;
    img.height = height;
    img.runs = runs;
    c.images = {img};
    for (int left = slots; left > 0; left -= kSlotsPerTable) {
        c.tables.emplace_back(size_t(std::min(left, kSlotsPerTable)), lecb::Slot::of(0));
    }
    return lecb::costume(c);
}

lecb::Bytes one_costume_file(const lecb::Bytes &cost) {
    return lecb::lec_file({lecb::Room{{lecb::clut(lecb::ramp_palette())}, {cost}}});
}

// The bytes of run data a decode of the costume at block reads: each
// valid image's, as image_run_length measures them with the very reading
// that paints them. A measure of the decode's work that does not depend on
// the machine's speed.
uint64_t run_bytes(const ByteView &file, BlockLocation block) {
    const auto outline = std::make_unique<CostumeOutline>();
    Error error;
    if (!outline_costume(file, block, *outline, error)) return 0;
    uint64_t bytes = 0;
    for (int t = 0; t < kTableCount; ++t) {
        for (int i = 0; i < outline->image_count[t]; ++i) {
            const SlotOutline &s = outline->slots[t][i];
            if (s.valid) {
                bytes += image_run_length(file, block + s.offset + kImageRecordSize, s.width, s.height,
                                          outline->color_count);
            }
        }
    }
    return bytes;
}

// What the viewer does when paged through the whole file: every costume's
// palette and decode, bitmaps released between costumes. Returns the fatal
// messages met, in order; runs counts the run bytes every decode read.
std::vector<std::string> page_through(const lecb::Bytes &file, bool &loaded, uint64_t &runs) {
    Recorder rec;
    loaded = load_bytes(file);
    runs = 0;
    if (loaded) {
        for (int32_t i = 0; i < loaded_file().index.count; ++i) {
            release_costume_bitmaps();
            if (load_room_palette(loaded_file().index.entries[i].palette_block) &&
                decode_costume(loaded_file().index.entries[i].costume_block)) {
                runs += run_bytes(loaded_file().view(), loaded_file().index.entries[i].costume_block);
            }
        }
    }
    release_all();
    return rec.fatals();
}

struct Finding {
    const char *name;
    lecb::Bytes file;
    bool loads;
    std::vector<std::string> fatals;
    uint64_t max_runs;  // run bytes the whole page-through may read
};

std::vector<Finding> findings() {
    // Every slot of a costume pointing at one 1 x 1 record followed by 4 MiB
    // of empty runs (0x00 0x00: colour 0, length byte 0). Each slot read the
    // whole stretch: 3840 x 4 MiB steps, about 12 s of one decode. Now a
    // 1 x 1 image takes one empty run and ends at the next: two runs of two
    // bytes a slot.
    lecb::Bytes empty_runs = costume_of_slots(15 * kSlotsPerTable, 1, 1, {});
    empty_runs.resize(empty_runs.size() + (size_t{4} << 20), 0);
    lecb::put_be32(empty_runs, 4, uint32_t(empty_runs.size()));
    return {
        {"empty_runs_under_every_slot", one_costume_file(empty_runs), true, {}, 4 * 15 * kSlotsPerTable},
    };
}

class FuzzFinding : public ::testing::TestWithParam<size_t> {};

TEST_P(FuzzFinding, HandledWithinItsWork) {
    use_depth(32);
    const Finding f = findings()[GetParam()];
    SCOPED_TRACE(f.name);
    bool loaded = false;
    uint64_t runs = 0;
    const std::vector<std::string> fatals = page_through(f.file, loaded, runs);
    EXPECT_EQ(loaded, f.loads);
    EXPECT_EQ(fatals, f.fatals);
    EXPECT_LE(runs, f.max_runs);
}

INSTANTIATE_TEST_SUITE_P(Rows, FuzzFinding, ::testing::Range(size_t{0}, findings().size()),
                         [](const auto &info) { return std::string(findings()[info.param].name); });

// Empty runs are taken up to the image's pixel count; the run after one more
// ends the image. A 1 x 1 image: one empty run, then 0x35 (colour 3).
TEST(EmptyRuns, AnImageTakesAsManyAsItHasPixels) {
    use_depth(32);
    struct Case {
        lecb::Bytes runs;
        bool painted;
    };
    const Case cases[] = {
        {{0x35}, true},
        {{0x30, 0x00, 0x35}, true},
        {{0x30, 0x00, 0x00, 0x00, 0x35}, false},
    };
    for (const Case &c : cases) {
        Recorder rec;
        ASSERT_TRUE(load_bytes(one_costume_file(costume_of_slots(1, 1, 1, c.runs))));
        ASSERT_TRUE(load_room_palette(loaded_file().index.entries[0].palette_block));
        ASSERT_TRUE(decode_costume(loaded_file().index.entries[0].costume_block));
        const RgbColor &e = room_palette.entries[costume.color_map[3]];
        const int colour3 = makecol(e.r, e.g, e.b);
        ASSERT_NE(colour3, 0);
        EXPECT_EQ(getpixel(slot_bitmap(0, 0), 0, 0), c.painted ? colour3 : 0)
            << c.runs.size() << " bytes of runs";
        release_all();
    }
}

// A costume asking for more pixels than the cap is refused before any
// bitmap is made: no slot holds one and the heap did not grow by them.
TEST(PixelCap, RefusedWithoutAllocating) {
    use_depth(32);
    struct Case {
        int slots;
        uint16_t width, height;
        bool refused;
    };
    const Case cases[] = {
        {15 * kSlotsPerTable, 65535, 65535, true},
        // 3840 x 128 x 137 is 67,338,240 pixels, just over the 64 Mi cap.
        {15 * kSlotsPerTable, 128, 137, true},
        // The same images in one table: 4.5 Mi pixels, made and counted.
        {kSlotsPerTable, 128, 137, false},
        // 3840 x 1 x 17476 pixels fit under the cap, but the bitmaps' row
        // pointers would need twice as much again.
        {15 * kSlotsPerTable, 1, 17476, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.slots) + " slots of " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        // Pixels plus a row pointer (two 32-bit pixels' worth) per row.
        ASSERT_EQ(uint64_t(c.slots) * (uint64_t(c.width) * c.height + 2 * c.height) > kCostumePixelCap, c.refused);
        Recorder rec;
        ASSERT_TRUE(load_bytes(one_costume_file(costume_of_slots(c.slots, c.width, c.height, {}))));
        const size_t before = heap_in_use();
        const bool decoded = decode_costume(loaded_file().index.entries[0].costume_block);
        const size_t grown = heap_in_use() - std::min(heap_in_use(), before);
        int bitmaps = 0;
        for (int t = 0; t < kTableCount; ++t) {
            for (int i = 0; i < kSlotsPerTable; ++i) bitmaps += slot_bitmap(t, i) != nullptr;
        }
        const size_t image_bytes = size_t(c.slots) * c.width * c.height * 4;
        if (c.refused) {
            EXPECT_FALSE(decoded);
            EXPECT_EQ(rec.fatals(), std::vector<std::string>{"This is not a valid costume file\n"});
            EXPECT_EQ(bitmaps, 0);
            EXPECT_LT(grown, size_t{1} << 20);
        } else {
            EXPECT_TRUE(decoded);
            EXPECT_TRUE(rec.fatals().empty());
            EXPECT_EQ(bitmaps, c.slots);
            EXPECT_GE(grown, image_bytes);
        }
        release_all();
    }
}

// The cap is the caller's (the fuzz targets lower it): a costume over a
// lowered cap is refused with the message of one over the program's cap,
// one at it decodes.
TEST(PixelCap, ALoweredCapRefusesAsTheProgramsDoes) {
    use_depth(32);
    // Four slots of 16 x 16: 4 x (256 + 2 x 16) = 1152 pixels; and 3840
    // slots of 128 x 137, over the program's cap.
    const lecb::Bytes small = one_costume_file(costume_of_slots(4, 16, 16, {}));
    const lecb::Bytes huge = one_costume_file(costume_of_slots(15 * kSlotsPerTable, 128, 137, {}));
    struct Case {
        uint64_t cap;
        const lecb::Bytes &file;
        bool refused;
    };
    const Case cases[] = {
        {1151, small, true}, {1152, small, false}, {kCostumePixelCap, small, false}, {kCostumePixelCap, huge, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE("cap " + std::to_string(c.cap) + (&c.file == &huge ? ", huge" : ", small"));
        Recorder rec;
        ASSERT_TRUE(load_bytes(c.file));
        const bool decoded = decode_indices(loaded_file().index.entries[0].costume_block, c.cap);
        EXPECT_EQ(decoded, !c.refused);
        EXPECT_EQ(rec.fatals(), c.refused ? std::vector<std::string>{"This is not a valid costume file\n"}
                                          : std::vector<std::string>{});
        EXPECT_EQ(decoded && costume.tables[0].slots[3].valid, !c.refused);
        release_all();
    }
}

// fuzz_command_line: the parser read "--output=", nothing after the '=', as
// the option without its value and took the next argument for it, so that
// "--output= --force" named the output --force and dropped the flag. It is
// the empty value, as -o "" gives it; past "--" it is a word.
TEST(CommandLineFinding, NothingAfterTheEqualsSignIsTheEmptyValue) {
    Program program{"prog", "", {{"-o", "--output", "FILE", "where"}, force_option("replace"), help_option()}};
    struct Case {
        std::vector<std::string> args;
        const char *output;  // nullptr: not given
        bool force;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {{"a.lec", "--output=", "--force"}, "", true, {"a.lec"}},
        {{"--output=", "a.lec"}, "", false, {"a.lec"}},
        {{"a.lec", "--output="}, "", false, {"a.lec"}},
        {{"--output=x", "--output=", "a.lec"}, "", false, {"a.lec"}},
        {{"--", "--output=", "--force"}, nullptr, false, {"--output=", "--force"}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "prog");
        std::vector<char *> argv;
        for (std::string &a : args) argv.push_back(a.data());
        SCOPED_TRACE(testing::PrintToString(c.args));
        CommandLine line;
        int status = -1;
        testing::internal::CaptureStderr();
        const bool go = read_command_line(program, int(argv.size()), argv.data(), line, status);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_TRUE(go);
        EXPECT_EQ(line.given("--output"), c.output != nullptr);
        if (c.output) {
            EXPECT_EQ(line.values.at("--output"), c.output);
        }
        EXPECT_EQ(line.flag("--force"), c.force);
        EXPECT_EQ(line.words, c.words);
    }
}

}  // namespace

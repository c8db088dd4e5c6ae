// Writes the seed corpus of the fuzz targets: small LEC files of every kind
// the loader and the decoder know, unmasked (the targets mask their input
// before loading it, see fuzz_support.h), framed for each target:
//
//   <directory>/lec     the files alone (fuzz_load, fuzz_decode)
//   <directory>/viewer  each file followed by key sequences (fuzz_viewer)
//   <directory>/export  two bytes of choices, then each file (fuzz_export)
//   <directory>/import  two bytes of choices, then a PNG picture of a slot of
//                       the importer's fixture file (fuzz_import,
//                       import_fixture.h)
//   <directory>/index_json    index.json texts of an export of that file
//                             (fuzz_index_json)
//   <directory>/folder        folders of changes to that file, framed as
//                             folder_fixture.h says (fuzz_folder)
//   <directory>/command_line  the programs' command lines, framed as
//                             command_line_fixture.h says (fuzz_command_line)
//
//   write_fuzz_seeds <directory>
#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "command_line_fixture.h"
#include "core/file_names.h"
#include "encoders/json_text.h"
#include "export/compose.h"
#include "model/survey.h"
#include "encoders/png_writer.h"
#include "folder_fixture.h"
#include "import_fixture.h"
#include "lec/costume.h"
#include "lec/lecfile.h"
#include "lec_builder.h"

using namespace lecb;

namespace {

// A w x h image whose pixels cycle through the colours in stripes, so that
// runs of several lengths (inline and with a length byte) occur.
Image striped(uint16_t w, uint16_t h, int colors, int16_t x, int16_t y) {
    return image_of(w, h, x, y, [=](int col, int row) {
        const size_t i = size_t(row) * w + size_t(col);
        return uint8_t((i / 7 + i / 23) % unsigned(colors));
    });
}

CostumeSpec base_costume(bool dott, int colors) {
    CostumeSpec c;
    c.dott = dott;
    c.colors = colors;
    for (int i = 0; i < 32; ++i) c.color_map[size_t(i)] = uint8_t(i * 5 + 3);
    c.images = {striped(4, 3, colors, 0, 0), striped(9, 17, colors, -4, -16), striped(1, 40, colors, 2, -3)};
    c.tables = {{Slot::of(0), Slot::of(1)}, {}, {Slot::none(), Slot::of(2), Slot::of(0)}};
    return c;
}

Bytes other(const char *tag, size_t n) { return block(tag, Bytes(n, 0x11)); }

// Key bytes of fuzz_viewer: each indexes its key table, in this order.
enum Key : uint8_t { PgDn, PgUp, Up, Down, Left, Right, F10, F11, F12, Esc, Unbound };

// The key sequences each file is given: every key's branch (moves that
// succeed and moves that hit an end, the three export keys, an ignored
// key, Escape), and paging to both ends of the index and back.
const std::vector<std::pair<std::string, Bytes>> kKeySequences = {
    {"every_key", {Right, Right, Left, Left, Left, Up, Up, Right, Down, Down, Down, F10, F11, F12, Unbound, PgDn,
                   Up, PgUp, PgUp, Esc}},
    {"paging", {PgDn, PgDn, PgDn, PgDn, PgDn, PgDn, PgDn, PgDn, F12, PgUp, PgUp, PgUp, PgUp, PgUp, PgUp, PgUp, PgUp,
                Right, Up}},
};

// The choice bytes of fuzz_export: costume mask, then sheets (bit 0), GIF
// animations (bit 1), PCX (bit 2) and the transparent index plus one
// (bits 3-7).
const std::vector<std::pair<std::string, Bytes>> kExportChoices = {
    {"png_sheet_gif", {0xFF, 0x03}},
    {"pcx_sheet_transparent_3", {0xFF, 0x05 | (4 << 3)}},
    {"odd_costumes_png_transparent_0", {0xAA, 0x02 | (1 << 3)}},
};

// --- The importer's seeds. ---

// A PNG image written with libpng as given: colour type, bit depth,
// interlacing, rows already packed; plte for a palette image, trns for its
// alpha. Any failure ends the program.
Bytes libpng_image(uint32_t w, uint32_t h, int colour_type, int depth, bool interlaced,
                   const std::vector<Bytes> &rows, const std::vector<png_color> &plte = {},
                   const Bytes &trns = {}) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) std::abort();
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto *to = static_cast<Bytes *>(png_get_io_ptr(p));
            to->insert(to->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, w, h, depth, colour_type, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!plte.empty()) png_set_PLTE(png, info, plte.data(), int(plte.size()));
    if (!trns.empty()) png_set_tRNS(png, info, trns.data(), int(trns.size()), nullptr);
    std::vector<png_bytep> pointers;
    for (const Bytes &r : rows) pointers.push_back(const_cast<png_bytep>(r.data()));
    png_set_rows(png, info, pointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The picture of a slot's indices through the costume's colours, written as
// RGB (8 or 16 bits a sample) or RGBA with entry 0 transparent.
Bytes colour_image(const CostumeSurvey &s, uint32_t w, uint32_t h, const uint8_t *indices, int depth, bool alpha,
                   bool interlaced) {
    const size_t samples = alpha ? 4 : 3, bytes = size_t(depth / 8);
    std::vector<Bytes> rows(h, Bytes(w * samples * bytes));
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t i = indices[y * w + x];
            const RgbColor c = s.rgb[i];
            const uint8_t sample[4] = {c.r, c.g, c.b, uint8_t(i == 0 ? 0 : 255)};
            for (size_t k = 0; k < samples; ++k) {
                // 16 bits: the byte twice, which scales back to it exactly.
                for (size_t b = 0; b < bytes; ++b) rows[y][(x * samples + k) * bytes + b] = sample[k];
            }
        }
    }
    return libpng_image(w, h, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, depth, interlaced, rows);
}

// The same indices as a 4-bit palette image of the costume's first 16
// colours, as a smaller editor's file (indices must be below 16).
Bytes four_bit_image(const CostumeSurvey &s, uint32_t w, uint32_t h, const uint8_t *indices) {
    std::vector<Bytes> rows(h, Bytes((w + 1) / 2, 0));
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) rows[y][x / 2] |= uint8_t((indices[y * w + x] & 15) << (x % 2 ? 0 : 4));
    }
    std::vector<png_color> plte;
    for (int i = 0; i < 16; ++i) plte.push_back(png_color{s.rgb[i].r, s.rgb[i].g, s.rgb[i].b});
    return libpng_image(w, h, PNG_COLOR_TYPE_PALETTE, 4, false, rows, plte);
}

// A 1-bit grey image, all black: a slot painted over with a black entry.
Bytes black_grey_image(uint32_t w, uint32_t h) {
    return libpng_image(w, h, PNG_COLOR_TYPE_GRAY, 1, false, std::vector<Bytes>(h, Bytes((w + 7) / 8, 0)));
}

Bytes encoded(const IndexedImage &image) {
    Bytes out;
    Error error;
    if (!encode_indexed_png(image, out, error)) std::abort();
    return out;
}

// Pictures of every valid slot of the importer's fixture file, each behind
// its choice bytes: the exporter's image as written (unchanged), without
// transparency, with one pixel changed to another colour of the costume,
// with its palette in another order, larger by a column; and for some
// slots RGB, RGBA, 16-bit, interlaced, 4-bit palette and 1-bit grey
// versions, new offsets, and the next slot too; then a picture for each
// slot the file has not.
std::vector<std::pair<std::string, Bytes>> import_seeds() {
    const Bytes unmasked = import_fixture_file();
    const Bytes masked = mask(unmasked);
    LecFile lec;
    Error error;
    if (!adopt_lec_buffer(copy_to_buffer(masked.data(), masked.size()), masked.size(), lec, error)) std::abort();
    const std::vector<CostumeSurvey> surveys =
        survey_costumes(lec, std::vector<bool>(size_t(lec.index.count), true));
    std::vector<std::pair<std::string, Bytes>> seeds;
    int k = 0;  // the slot's number in survey order: choice byte 0
    for (const CostumeSurvey &s : surveys) {
        Costume costume;
        if (!s.readable ||
            !decode_costume_indices(lec.view(), lec.index.entries[size_t(s.number)].costume_block, costume, error)) {
            std::abort();
        }
        for (const ImageEntry &e : s.images) {
            const ImageSlot &slot = costume.tables[e.table].slots[e.slot];
            const uint32_t w = slot.width, h = slot.height;
            const std::string name = image_name(s.number, e.table, e.slot);
            auto add = [&](const std::string &what, uint8_t choices, const Bytes &png) {
                Bytes framed{uint8_t(k), choices};
                append(framed, png);
                seeds.emplace_back(name + "_" + what, framed);
            };
            add("exported", import_choices(0), encoded(slot_image(s, slot, 0)));
            add("opaque", import_choices(-1), encoded(slot_image(s, slot, -1)));

            // One pixel to the next colour of the costume, as an editor would.
            Bytes changed(slot.pixels, slot.pixels + size_t(w) * h);
            changed[changed.size() / 2] = uint8_t((changed[changed.size() / 2] + 1) % s.colors);
            ImageSlot edited = slot;
            edited.pixels = changed.data();
            add("one_pixel", import_choices(0), encoded(slot_image(s, edited, 0)));

            // The palette reversed, the indices with it.
            Bytes reversed(changed.size());
            for (size_t i = 0; i < changed.size(); ++i) reversed[i] = uint8_t(s.colors - 1 - changed[i]);
            IndexedImage other = slot_image(s, edited, -1);
            for (uint32_t y = 0; y < h; ++y) other.rows[y] = reversed.data() + size_t(y) * w;
            for (int i = 0; i < s.colors; ++i) other.palette[size_t(i)] = s.rgb[s.colors - 1 - i];
            add("palette_reversed", import_choices(-1), encoded(other));

            // A column wider, the new column entry 1.
            Bytes wider;
            for (uint32_t y = 0; y < h; ++y) {
                wider.insert(wider.end(), slot.pixels + size_t(y) * w, slot.pixels + size_t(y + 1) * w);
                wider.push_back(1);
            }
            ImageSlot grown = slot;
            grown.width = uint16_t(w + 1);
            grown.pixels = wider.data();
            add("wider_new_offsets", import_choices(0, kImportNewOffsets), encoded(slot_image(s, grown, 0)));

            if (k % 3 == 0) {
                add("rgb", import_choices(-1), colour_image(s, w, h, changed.data(), 8, false, false));
                add("rgba", import_choices(0), colour_image(s, w, h, changed.data(), 8, true, false));
                add("rgb16_interlaced", import_choices(-1), colour_image(s, w, h, changed.data(), 16, false, true));
                add("one_pixel_next_slot_too", import_choices(0, kImportNextSlotToo),
                    encoded(slot_image(s, edited, 0)));
            }
            if (k % 3 == 1) {
                add("rgba16_interlaced", import_choices(0), colour_image(s, w, h, changed.data(), 16, true, true));
                add("black_grey_1bit", import_choices(-1), black_grey_image(w, h));
                Bytes low(changed);
                for (uint8_t &p : low) p &= 15;
                add("palette_4bit", import_choices(-1), four_bit_image(s, w, h, low.data()));
            }
            ++k;
        }
    }
    // Each slot the file has not, with a good picture.
    const Bytes &good = seeds.front().second;
    for (uint8_t b = kImportBadSlotChoice; b != 0; ++b) {
        Bytes framed{b, import_choices(0)};
        framed.insert(framed.end(), good.begin() + long(kImportChoiceBytes), good.end());
        seeds.emplace_back("bad_slot_" + std::to_string(b - kImportBadSlotChoice), framed);
    }
    return seeds;
}


// --- The folders' seeds. ---

const FolderFile &file_named(const std::vector<FolderFile> &files, const std::string &name) {
    for (const FolderFile &f : files) {
        if (f.name == name) return f;
    }
    std::abort();
}

// index.json of the fixture's export with sheets, and texts made from it:
// offsets moved, no identity (an older export), another file's identity,
// the index of a folder of changes, and documents of no such shape.
std::vector<std::pair<std::string, Bytes>> index_json_seeds(const std::vector<FolderFile> &exported) {
    const Bytes &real = file_named(exported, "index.json").bytes;
    const Json index = Json::parse(real.begin(), real.end());
    auto text = [](const Json &j) {
        const std::string t = json_text(j);
        return Bytes(t.begin(), t.end());
    };
    std::vector<std::pair<std::string, Bytes>> seeds{{"exported", real}};
    Json moved = index;
    for (Json &costume : moved["costumes"]) {
        Json &image = costume["images"].at(0);
        image["x"] = image["x"].get<int>() + kImportOffsetDx;
        image["y"] = image["y"].get<int>() + kImportOffsetDy;
    }
    seeds.emplace_back("offsets_moved", text(moved));
    Json older = index;
    older.erase("source_identity");
    seeds.emplace_back("no_identity", text(older));
    Json other = index;
    other["source_identity"]["size"] = other["source_identity"]["size"].get<long>() + 1;
    seeds.emplace_back("other_file", text(other));
    Json changes = index;
    changes["edited"] = Json{{"file", "edited.lec"}, {"size", 1234}, {"sha256", std::string(64, 'a')}};
    seeds.emplace_back("changes", text(changes));
    const std::pair<const char *, const char *> odd[] = {
        {"empty_object", "{}"}, {"array", "[]"}, {"costumes_a_number", "{\"costumes\": 3}"}, {"not_json", "not json"}};
    for (const auto &[name, t] : odd) seeds.emplace_back(name, Bytes(t, t + std::strlen(t)));
    return seeds;
}

// Folders of changes to the fixture file: its whole export with and
// without sheets; edited pictures of the importer's seeds under their
// slots' names (one pixel changed, a column wider) with index.json; the
// same beside misnamed images, a PCX image, an unreadable image, a name
// twice and an image of a costume the file has not; an index.json with
// moved offsets; images without index.json; and folders with no image.
std::vector<std::pair<std::string, Bytes>> folder_seeds(const std::vector<FolderFile> &with_sheets,
                                                        const std::vector<FolderFile> &plain,
                                                        const std::vector<std::pair<std::string, Bytes>> &pictures,
                                                        const std::vector<std::pair<std::string, Bytes>> &indexes) {
    // The importer's seed pictures of one kind, under their slots' names.
    auto edited = [&](const std::string &what) {
        std::vector<FolderFile> files;
        const std::string tail = "_" + what;
        for (const auto &[name, framed] : pictures) {
            if (name.size() <= tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0) continue;
            files.push_back({name.substr(0, name.size() - tail.size()) + ".png",
                             Bytes(framed.begin() + long(kImportChoiceBytes), framed.end()), true});
        }
        if (files.empty()) std::abort();
        return files;
    };
    const FolderFile index = file_named(plain, "index.json");
    std::vector<std::pair<std::string, Bytes>> seeds{{"export_with_sheets", frame_folder(with_sheets)},
                                                     {"export", frame_folder(plain)}};
    std::vector<FolderFile> one_pixel = edited("one_pixel");
    one_pixel.push_back(index);
    seeds.emplace_back("one_pixel_each", frame_folder(one_pixel));
    std::vector<FolderFile> wider = edited("wider_new_offsets");
    wider.resize(3);
    wider.push_back(index);
    seeds.emplace_back("wider", frame_folder(wider));

    std::vector<FolderFile> mixed{one_pixel[0], one_pixel[1], index};
    const Bytes &png = one_pixel[2].bytes;
    mixed.push_back({"C0_T0_I1.PNG", png, true});
    mixed.push_back({"c0_t1_i1 (copy).png", png, true});
    mixed.push_back({"c0_t0_i0.pcx", Bytes{10, 5, 1, 8}, true});
    mixed.push_back({one_pixel[3].name, {}, false});
    mixed.push_back({one_pixel[0].name, png, true});
    mixed.push_back({"c9_t0_i0.png", png, true});
    mixed.push_back({"notes.txt", Bytes{'h', 'i'}, true});
    seeds.emplace_back("mixed_names", frame_folder(mixed));

    std::vector<FolderFile> moved = plain;
    for (FolderFile &f : moved) {
        if (f.name == "index.json") f.bytes = indexes.at(1).second;
    }
    seeds.emplace_back("offsets_moved", frame_folder(moved));
    std::vector<FolderFile> no_index = edited("one_pixel");
    seeds.emplace_back("no_index", frame_folder(no_index));
    seeds.emplace_back("index_alone", frame_folder({index, {"notes.txt", Bytes{'h', 'i'}, true}}));
    seeds.emplace_back("pcx_alone", frame_folder({{"c0_t0_i0.pcx", Bytes{10, 5, 1, 8}, true}, index}));
    return seeds;
}

// Command lines of the programs as their documentation and tests give
// them, and usage errors, help and version.
std::vector<std::pair<std::string, Bytes>> command_line_seeds() {
    using P = CommandLineProgram;
    const std::vector<std::tuple<std::string, P, std::vector<std::string>>> lines = {
        {"export_plain", P::Export, {"game.lec"}},
        {"export_everything", P::Export, {"-o", "out", "-c", "0,3,10-12", "-s", "-g", "--fps", "12", "-t", "5", "--html",
                                          "-j", "2", "-q", "--force", "game.lec"}},
        {"export_pcx", P::Export, {"--format", "pcx", "-t", "none", "-o", "pcx", "a.lec", "b.lec"}},
        {"export_list_json", P::Export, {"--list", "--json", "game.lec"}},
        {"export_changes", P::Export, {"--changes", "original.lec", "edited.lec", "-o", "mod"}},
        {"export_changes_sheet", P::Export, {"--changes", "original.lec", "--sheet", "edited.lec"}},
        {"export_bad_fps", P::Export, {"--fps", "08", "--fps=0", "game.lec"}},
        {"export_json_alone", P::Export, {"--json", "game.lec"}},
        {"export_pcx_transparent", P::Export, {"-f", "pcx", "-t", "3", "game.lec"}},
        {"export_missing_value", P::Export, {"game.lec", "-o"}},
        {"export_unknown", P::Export, {"--colour", "game.lec"}},
        {"export_help", P::Export, {"--fps", "x", "--help"}},
        {"export_version", P::Export, {"-V"}},
        {"export_completion", P::Export, {"--bash-completion"}},
        {"export_dash_words", P::Export, {"-o=out", "--", "-game.lec", "--sheet"}},
        {"import_plain", P::Import, {"game.lec", "changes", "-o", "new.lec"}},
        {"import_dry_run", P::Import, {"--dry-run", "-t", "none", "--other-file", "game.lec", "changes"}},
        {"import_everything", P::Import, {"-n", "-q", "--force", "-t", "31", "game.lec", "changes", "--output=new.lec"}},
        {"import_no_output", P::Import, {"game.lec", "changes"}},
        {"import_one_word", P::Import, {"game.lec", "-o", "new.lec"}},
        {"import_bad_transparent", P::Import, {"-t", "32", "game.lec", "changes", "-o", "new.lec"}},
        {"thumbnailer_plain", P::Thumbnailer, {"game.lec", "game.png"}},
        {"thumbnailer_size", P::Thumbnailer, {"-s", "256", "game.lec", "game.png"}},
        {"thumbnailer_bad_size", P::Thumbnailer, {"--size", "0", "game.lec", "game.png"}},
        {"thumbnailer_help", P::Thumbnailer, {"-h"}},
    };
    std::vector<std::pair<std::string, Bytes>> seeds;
    for (const auto &[name, program, arguments] : lines) seeds.emplace_back(name, frame_command_line(program, arguments));
    return seeds;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const Palette pal = ramp_palette();
    std::vector<std::pair<std::string, Bytes>> seeds;
    auto add = [&](const std::string &name, const std::vector<Room> &rooms) {
        seeds.emplace_back(name, lec_unmasked(rooms));
    };

    add("no_rooms", {});
    add("room_without_costume", {Room{{clut(pal)}, {}}});

    // Each layout at each colour count, under each kind of palette.
    for (bool dott : {false, true}) {
        for (int colors : {16, 32}) {
            const std::string name = std::string(dott ? "dott" : "mi2") + "_" + std::to_string(colors);
            const Bytes cost = costume(base_costume(dott, colors));
            add(name + "_clut", {Room{{clut(pal)}, {cost}}});
            add(name + "_pals", {Room{{pals(pal)}, {cost}}});
            add(name + "_no_palette", {Room{{other("RMHD", 6)}, {cost}}});
        }
    }

    // Slots without images, zero sizes, raw top offsets, the format byte's
    // other bits, an overrunning last run and empty runs.
    {
        CostumeSpec c = base_costume(false, 16);
        c.format_extra = 0x80;
        Image zero_w = striped(1, 1, 16, 0, 0);
        zero_w.width = 0;
        zero_w.pixels.clear();
        zero_w.runs = Bytes{0x11};
        Image zero_h = zero_w;
        zero_h.width = 5;
        zero_h.height = 0;
        Image overrun = striped(2, 2, 16, 0, 0);
        overrun.runs = Bytes{0x13, 0x25, 0x30, 0x00, 0x41};
        c.images.push_back(zero_w);
        c.images.push_back(zero_h);
        c.images.push_back(overrun);
        c.tables.push_back({Slot::of(3), Slot::of(4), Slot::raw(0xFFFF), Slot::raw(0xFFFE), Slot::of(5)});
        add("mi2_odd_slots", {Room{{clut(pal)}, {costume(c)}}});
        CostumeSpec d = c;
        d.dott = true;
        d.colors = 32;
        d.format_extra = 0x80;
        d.tables.back().push_back(Slot::raw(0xFFF9));
        add("dott_odd_slots", {Room{{pals(pal)}, {costume(d)}}});
    }

    // An MI2 colour map whose entries 2 and 3 spell "CO": read as DOTT.
    {
        CostumeSpec c = base_costume(false, 16);
        c.color_map[2] = 'C';
        c.color_map[3] = 'O';
        add("mi2_map_spells_co", {Room{{clut(pal)}, {costume(c)}}});
    }

    // Many tables, each with one image; a costume of only empty slots.
    {
        CostumeSpec c = base_costume(true, 16);
        c.tables.clear();
        for (int t = 0; t < 15; ++t) c.tables.push_back({Slot::of(t % 3)});
        CostumeSpec empty = base_costume(false, 32);
        empty.tables = {{Slot::none(), Slot::none()}};
        add("fifteen_tables_and_empty", {Room{{clut(pal)}, {costume(c), costume(empty)}}});
    }

    // Several rooms: palettes found anew per room (CLUT, PALS first, none),
    // blocks of other kinds between costumes, a COST inside ROOM (not a
    // costume) and a PALS without its APAL before a CLUT.
    {
        const Bytes mi2 = costume(base_costume(false, 16));
        const Bytes dott = costume(base_costume(true, 32));
        Bytes broken_pals = pals(pal);
        put_tag(broken_pals, find_tag(broken_pals, "APAL"), "XPAL");
        add("three_rooms",
            {Room{{other("RMHD", 6), clut(pal), pals(pal)}, {mi2, other("SCRP", 10), dott}},
             Room{{pals(pal), clut(pal), mi2}, {other("SOUN", 3), dott}},
             Room{{broken_pals, clut(pal)}, {mi2}},
             Room{{}, {dott, mi2}}});
    }

    // Sizes that lead past 4 GiB, which a 32-bit walk would take round to
    // an earlier block.
    seeds.emplace_back("size_wraps_to_earlier_room", size_wraps_to_earlier_room());
    seeds.emplace_back("pals_wraps_to_earlier_apal", pals_wraps_to_earlier_apal(costume(base_costume(false, 16))));

    int failed = 0, written = 0;
    auto put = [&](const std::string &sub, const std::string &name, const Bytes &bytes) {
        const std::string path = dir + "/" + sub + "/" + name;
        if (write_file(path, bytes)) {
            ++written;
        } else {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            ++failed;
        }
    };
    for (const char *sub : {"lec", "viewer", "export", "import", "index_json", "folder", "command_line"}) {
        mkdir((dir + "/" + sub).c_str(), 0777);
    }
    const auto pictures = import_seeds();
    for (const auto &[name, bytes] : pictures) put("import", name, bytes);
    const std::vector<FolderFile> with_sheets = fixture_export(true), plain = fixture_export(false);
    const auto indexes = index_json_seeds(with_sheets);
    for (const auto &[name, bytes] : indexes) put("index_json", name, bytes);
    for (const auto &[name, bytes] : folder_seeds(with_sheets, plain, pictures, indexes)) put("folder", name, bytes);
    for (const auto &[name, bytes] : command_line_seeds()) put("command_line", name, bytes);
    for (const auto &[name, bytes] : seeds) {
        put("lec", name + ".lec", bytes);
        // The viewer's framing: the keys, then their count.
        for (const auto &[keys_name, keys] : kKeySequences) {
            Bytes framed = bytes;
            append(framed, keys);
            framed.push_back(uint8_t(keys.size()));
            put("viewer", name + "_" + keys_name, framed);
        }
        for (const auto &[choices_name, choices] : kExportChoices) {
            Bytes framed = choices;
            append(framed, bytes);
            put("export", name + "_" + choices_name, framed);
        }
    }
    std::printf("%d seeds written to %s\n", written, dir.c_str());
    return failed ? 1 : 0;
}

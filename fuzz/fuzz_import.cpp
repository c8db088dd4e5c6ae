// Fuzz target: the importer's work on any picture, into one small file.
//
// The input is two bytes of choices, then a PNG image (see
// import_fixture.h), which goes through import_images into the slot the
// first byte chooses of a fixed LEC file built once: the PNG reader, the
// match to the costume's colours, the run encoder, the layout of the
// costume's records and the importer's own check of the new file.
//
// Before reading, the target sets the CRC of every chunk it finds to the
// chunk's bytes: libpng refuses a chunk whose CRC is wrong, and mutations
// would otherwise rarely get past the first chunk they touch.
//
// When the import succeeds the new file must be as long as the old one,
// load, and hold in every submitted slot the picture as read: each pixel a
// costume colour equal to the picture's (or the transparent entry, where the
// picture is fully transparent), at the picture's size and the asked
// offsets; when nothing changed its bytes must be the old file's. When it
// fails there must be a reason and no file, and the importer's check of
// its own new file must not be what failed: that is a fault of the
// encoder or the layout. A slot the file has not must be refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/file_names.h"
#include "encoders/png_reader.h"
#include "model/survey.h"
#include "fuzz_support.h"
#include "import/import.h"
#include "import_fixture.h"
#include "png_crcs.h"
#include "lec/costume.h"
#include "lec/lecfile.h"

namespace {

// The cap of the importer and its decodes. The file's costumes hold a few
// hundred pixels; a 16 Ki-pixel cap still lets pictures far larger than
// any of them in, and keeps the colour match of a hostile one short.
constexpr uint64_t kImportPixelCap = uint64_t{1} << 14;

// The refusal of a new file that failed the importer's own check.
constexpr const char *kCheckFailed = "the new file failed its check";

struct Fixture {
    LecFile lec;
    std::vector<uint8_t> masked;      // the file as import_images hands it back
    std::vector<CostumeSurvey> surveys;
    std::vector<const ImageEntry *> slots;  // every valid image
    std::vector<int> costume_of;            // per slot
};

const Fixture &fixture() {
    static const Fixture *f = [] {
        auto *x = new Fixture;
        const lecb::Bytes bytes = import_fixture_file();
        if (!fuzz_load(bytes.data(), bytes.size(), x->lec)) std::abort();
        x->masked = lecb::mask(bytes);
        x->surveys = survey_costumes(x->lec, std::vector<bool>(size_t(x->lec.index.count), true), kImportPixelCap);
        for (const CostumeSurvey &s : x->surveys) {
            if (!s.readable) std::abort();
            for (const ImageEntry &e : s.images) {
                x->slots.push_back(&e);
                x->costume_of.push_back(s.number);
            }
        }
        if (x->slots.empty()) std::abort();
        return x;
    }();
    return *f;
}

// The slot holds the picture: its size, the offsets asked for, and each
// pixel's colour.
void check_slot(const Costume &costume, const CostumeSurvey &s, int table, int slot, int16_t x, int16_t y,
                const PngPicture &picture, int transparent) {
    const ImageSlot &is = costume.tables[table].slots[slot];
    if (!is.valid || is.width != picture.width || is.height != picture.height || is.x != x || is.y != y) {
        __builtin_trap();
    }
    for (size_t k = 0; k < size_t(picture.width) * picture.height; ++k) {
        RgbaColor c;
        if (picture.indexed) {
            c = picture.palette[picture.pixels[k]];
        } else {
            const uint8_t *p = &picture.pixels[4 * k];
            c = RgbaColor{p[0], p[1], p[2], p[3]};
        }
        const int index = is.pixels[k];
        if (index >= s.colors) __builtin_trap();
        const RgbColor &have = s.rgb[index];
        const bool same_colour = have.r == c.r && have.g == c.g && have.b == c.b;
        if (!same_colour && !(c.a == 0 && index == transparent)) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kImportChoiceBytes) return 0;
    const Fixture &f = fixture();
    const uint8_t choices = data[1];
    if (data[0] >= kImportBadSlotChoice) {
        // A slot the file has not: refused, whatever the picture.
        const ImportSlotKey bad = kImportBadSlots[data[0] - kImportBadSlotChoice];
        ImageSubmission image{"bad", bad.costume, bad.table, bad.slot,
                              std::vector<uint8_t>(data + kImportChoiceBytes, data + size)};
        ImportResult result;
        std::vector<std::string> refusals;
        if (import_images(f.lec, {image}, {}, {}, result, refusals, Limits{kImportPixelCap}) || refusals.size() != 1) {
            __builtin_trap();
        }
        return 0;
    }
    const size_t first = data[0] % f.slots.size();

    ImageSubmission image;
    image.png.assign(data + kImportChoiceBytes, data + size);
    fix_png_crcs(image.png);
    std::vector<ImageSubmission> images;
    std::vector<size_t> chosen{first};
    if ((choices & kImportNextSlotToo) && f.slots.size() > 1) chosen.push_back((first + 1) % f.slots.size());
    for (size_t k : chosen) {
        const ImageEntry &e = *f.slots[k];
        image.costume = f.costume_of[k];
        image.table = e.table;
        image.slot = e.slot;
        image.name = image_name(image.costume, e.table, e.slot);
        images.push_back(image);
    }
    ImageOffsets offsets;
    const ImageEntry &e0 = *f.slots[first];
    if (choices & kImportNewOffsets) {
        offsets[{f.costume_of[first], e0.table, e0.slot}] = {int16_t(e0.x + kImportOffsetDx),
                                                             int16_t(e0.y + kImportOffsetDy)};
    }
    ImportOptions options;
    options.transparent = import_transparent(choices);

    ImportResult result;
    std::vector<std::string> refusals;
    const bool imported = import_images(f.lec, images, offsets, options, result, refusals, Limits{kImportPixelCap});
    fuzz_note(imported);
    for (const std::string &r : refusals) fuzz_note_bytes(r.data(), r.size() + 1);
    fuzz_note_bytes(result.file.data(), result.file.size());
    fuzz_note(uint64_t(result.images_changed));
    if (!imported) {
        if (refusals.empty() || !result.file.empty()) __builtin_trap();
        for (const std::string &r : refusals) {
            if (r.find(kCheckFailed) != std::string::npos) __builtin_trap();
        }
        return 0;
    }
    if (!refusals.empty() || result.file.size() != f.lec.size) __builtin_trap();
    if (result.images_changed == 0) {
        if (result.file != f.masked || !result.costumes.empty()) __builtin_trap();
        return 0;
    }
    // The new file loads, and each submitted slot holds the picture.
    LecFile after;
    Error error;
    if (!adopt_lec_buffer(copy_to_buffer(result.file.data(), result.file.size()), result.file.size(), after,
                          error)) {
        __builtin_trap();
    }
    PngPicture picture;
    if (!read_png(image.png.data(), image.png.size(), 0xFFFF, kImportPixelCap, picture, error)) __builtin_trap();
    static Costume costume;
    for (size_t k : chosen) {
        const int number = f.costume_of[k];
        const ImageEntry &e = *f.slots[k];
        const auto o = offsets.find({number, e.table, e.slot});
        const int16_t x = o == offsets.end() ? e.x : o->second.first;
        const int16_t y = o == offsets.end() ? e.y : o->second.second;
        if (!decode_costume_indices(after.view(), after.index.entries[size_t(number)].costume_block, costume, error,
                                    kImportPixelCap)) {
            __builtin_trap();
        }
        check_slot(costume, f.surveys[size_t(number)], e.table, e.slot, x, y, picture, options.transparent);
    }
    return 0;
}

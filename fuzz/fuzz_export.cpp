// Fuzz target: the exporter's work on any file, into memory.
//
// The input is two bytes of choices followed by a LEC file (unmasked, see
// fuzz_support.h):
//
//   byte 0  costume i is selected when bit i % 8 is set
//   byte 1  bit 0: sheets and sheet data, bit 1: GIF animations, bit 2:
//           PCX instead of PNG, bits 3-7: the transparent colour-map index
//           plus one (0: none)
//
// It surveys the costumes (and so lays out their sheets), exports each
// readable selected one into a writer that keeps nothing (export_costume
// decodes it and encodes every file of its plan), then builds index.json and
// the --list document (the catalogue page is text around the same survey,
// left out for time). It checks that every image lies
// inside its sheet cell, and that a costume the survey read decodes.
//
// Each input exports at most kImageBudget images (a costume without any
// counting as one): a costume that would go beyond it is surveyed and
// listed but not exported. Any number of slots
// may name one record and a 16 KiB file may hold hundreds of costumes;
// encoding thousands of copies of one image finds nothing new in a
// thousandfold time, and held the target far below its rate.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lec/costume.h"
#include "export/export_run.h"
#include "export/index_json.h"
#include "export/listing.h"
#include "encoders/json_text.h"
#include "encoders/png_writer.h"
#include "model/survey.h"
#include "fuzz_support.h"
#include "lec/lecfile.h"

namespace {

constexpr size_t kChoiceBytes = 2;

// Takes every planned file and keeps none; an encoder that handed over
// nothing has failed without saying so.
class Nowhere : public OutputWriter {
public:
    bool exists(const std::string &) const override { return false; }
    bool prepare(Error &) override { return true; }
    bool write(const std::string &name, const std::vector<uint8_t> &bytes, Error &) override {
        if (name.empty() || bytes.empty()) __builtin_trap();
        fuzz_note_bytes(name.data(), name.size());
        fuzz_note_bytes(bytes.data(), bytes.size());
        return true;
    }
    std::string where(const std::string &name) const override { return name; }
};

// A failure is an expected outcome: its reason is dropped.
class Silent : public ExportLog {
public:
    void failure(int costume, const std::string &reason) override {
        fuzz_note(uint64_t(costume));
        fuzz_note_bytes(reason.data(), reason.size());
    }
    void summary(const std::string &) override {}
};
constexpr size_t kImageBudget = 8;

// Every image's box, placed at its offsets from the reference point, lies
// inside its cell, and its cell inside the sheet.
void check_layout(const CostumeSurvey &s) {
    const SheetLayout &sheet = s.sheet;
    if (s.images.empty()) {
        if (sheet.rows != 0 || !sheet.tables.empty()) __builtin_trap();
        return;
    }
    if (sheet.rows != int(sheet.tables.size()) || sheet.columns < 1) __builtin_trap();
    for (const ImageEntry &e : s.images) {
        const int64_t left = sheet.origin_x + e.x, top = sheet.origin_y + e.y;
        if (left < 0 || top < 0 || left + e.width > sheet.cell_width || top + e.height > sheet.cell_height) {
            __builtin_trap();
        }
        if (e.row < 0 || e.row >= sheet.rows || e.column < 0 || e.column >= sheet.columns) __builtin_trap();
        if (sheet.tables[size_t(e.row)] != e.table) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kChoiceBytes) return 0;
    const uint8_t mask = data[0], choices = data[1];
    ExportOptions options;
    options.output_dir = "out";
    options.quiet = true;
    options.sheet = choices & 1;
    options.gif = choices & 2;
    options.format = (choices & 4) ? ImageFormat::Pcx : ImageFormat::Png;
    options.transparent = int(choices >> 3) - 1;
    // The bytes are not what this target checks: zlib's fastest level;
    // and one input stays small.
    const Limits limits{kFuzzPixelCap, 1};

    // The costume keeps its pixel store and the file its index from one
    // input to the next, as a run keeps them from one costume and one file
    // to the next.
    static Costume costume;
    static LecFile lec;
    if (fuzz_load(data + kChoiceBytes, size - kChoiceBytes, lec)) {
        std::vector<bool> selected(size_t(lec.index.count));
        for (size_t i = 0; i < selected.size(); ++i) selected[i] = (mask >> (i % 8)) & 1;
        // As the program's export: the room measured from the export's decode.
        std::vector<CostumeSurvey> costumes = survey_costumes(lec, selected, limits.pixel_cap, SpaceSurvey::Skip);
        std::vector<CostumeResult> results(costumes.size());
        Nowhere nowhere;
        Silent log;
        size_t budget = kImageBudget;
        for (size_t k = 0; k < costumes.size(); ++k) {
            CostumeSurvey &s = costumes[k];
            if (!s.readable) continue;
            check_layout(s);
            // A costume without images costs as much as one image.
            const size_t cost = std::max<size_t>(1, s.images.size());
            if (cost > budget) continue;
            budget -= cost;
            export_costume(lec, costume, s, options, limits, results[k], nowhere, log);
            // The survey read the same outline: the decode cannot refuse it.
            if (!results[k].exported) __builtin_trap();
        }
        const std::string index = index_json(costumes, results, IndexSource{"fuzz.lec", file_identity(lec)}, options);
        const std::string listing = json_text(listing_json(costumes, "fuzz.lec")) + listing_text(costumes);
        fuzz_note_bytes(index.data(), index.size());
        fuzz_note_bytes(listing.data(), listing.size());
    }
    return 0;
}

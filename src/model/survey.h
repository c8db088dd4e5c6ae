// The survey: what each costume of the loaded file holds, read once from
// the index and the costume blocks. An export knows from it the files it
// will write before the first one is; an import, the images and colours
// each costume has, and the bytes they may take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/rgb.h"
#include "lec/costume.h"
#include "lec/lecfile.h"
#include "lec/palette.h"

// One valid image of a costume and where it goes.
struct ImageEntry {
    int table = 0, slot = 0;
    uint16_t width = 0, height = 0;
    int16_t x = 0, y = 0;
    int row = 0, column = 0;  // its cell on the costume's sheet
};

// A costume's sprite sheet: one row per table with images, one cell per
// valid image, all cells of one size. The reference point lies at
// (origin_x, origin_y) in every cell and each image is placed at its
// offsets from it, so that frames line up as on the viewer's crosshair.
// The cell is the smallest box that holds every image when so placed; the
// reference point may lie outside it (origin_x or origin_y below 0 or past
// the cell) when every image lies to one side of it.
struct SheetLayout {
    int rows = 0, columns = 0;
    int64_t cell_width = 0, cell_height = 0;
    int64_t origin_x = 0, origin_y = 0;
    std::vector<int> tables;  // the table of each row
    uint64_t pixels() const {
        return uint64_t(columns) * uint64_t(cell_width) * uint64_t(rows) * uint64_t(cell_height);
    }
};

struct CostumeSurvey {
    int number = 0;
    int room = -1;
    PaletteKind palette_kind = PaletteKind::None;
    bool selected = false;
    bool readable = false;  // selected, and its palette and costume block read without a failure
    std::string error;      // why not, without line feed
    CostumeMode mode = CostumeMode::MI2;
    int colors = 0;
    uint8_t color_map[kColorMapSize] = {};
    // color_map through the palette in force: the room's, or for a room
    // without one the last good one before it in index order, as paging
    // through the viewer from the first costume gives (black before any).
    RgbColor rgb[kColorMapSize] = {};
    std::vector<ImageEntry> images;  // the valid images, table by table in slot order
    // The bytes its image records take, the shortest way, and may take in
    // all, its image space (model/image_space.h): an edit may add capacity -
    // used bytes.
    // Measured from the decoded costume: by the survey when asked, else by
    // the export's own decode (space_measured says which has been).
    size_t image_bytes_used = 0, image_bytes_capacity = 0;
    bool space_measured = false;
    SheetLayout sheet;
    int tables_with_images() const { return sheet.rows; }
};

// True when the images s records are valid images of the costume decoded
// as decoded, with the sizes and offsets it has, each in a cell of the
// sheet that holds it whole, and s has its layout and colour map. A survey
// made here agrees by construction (an export of changes keeps some of
// its images, which still do); one handed over from elsewhere
// (web/src/survey_transfer.h) is checked so before the costume's pixels are used
// with it, as the image files, the sheet, the animations and the page
// place pixels by the survey's figures.
bool survey_agrees(const CostumeSurvey &s, const Costume &decoded);
// The failure of a costume whose survey does not agree with it.
constexpr const char *kSurveyDisagrees = "the costume's block does not match its survey";

// Whether the survey measures the image space of each costume, which
// takes decoding the costume. A listing needs it (Measure). An export
// measures it from its own decode of each costume (export_costume) and an
// import from its own (Skip): a costume decoded twice doubles an export's
// work.
enum class SpaceSurvey : uint8_t { Measure, Skip };

// Surveys every costume of the file's index in order; reads the costume
// blocks of the selected ones (selected has one flag per index entry).
// pixel_cap is the decoder's (a costume over it is not readable).
std::vector<CostumeSurvey> survey_costumes(const LecFile &file, const std::vector<bool> &selected,
                                           uint64_t pixel_cap = kCostumePixelCap,
                                           SpaceSurvey space = SpaceSurvey::Measure);

// Sets the image space of s, whose costume is the block at block of file, from
// the costume decoded there (decode_costume_indices, whose outline it
// keeps).
void measure_image_space(CostumeSurvey &s, const ByteView &file, BlockLocation block, const Costume &decoded);

// Takes the images, sheet and room of s again from the costume decoded at
// block of file, after an edit rewrote its images in place (its palette
// and colours, which an edit keeps, stay).
void resurvey_images(CostumeSurvey &s, const ByteView &file, BlockLocation block, const Costume &decoded);

// The same survey one costume at a time, for a caller that must stay
// responsive on a large file (the web page shows its progress and can
// stop it): next() until done(), then take(). The palette in force is
// carried from one costume to the next as survey_costumes carries it.
// It holds no reference to the file, which each step is given (the same
// file every time), so that its owner may move.
class SurveyRun {
public:
    SurveyRun(const LecFile &file, std::vector<bool> selected, uint64_t pixel_cap = kCostumePixelCap,
              SpaceSurvey space = SpaceSurvey::Measure);
    SurveyRun(SurveyRun &&) = default;
    SurveyRun &operator=(SurveyRun &&) = default;
    ~SurveyRun();

    bool done() const { return next_ >= int(costumes_.size()); }
    // Surveys the next costume of file.
    void next(const LecFile &file);
    int surveyed() const { return next_; }
    int count() const { return int(costumes_.size()); }
    // The survey, once done.
    std::vector<CostumeSurvey> take() { return std::move(costumes_); }

private:
    struct Workspace;
    std::vector<bool> selected_;
    uint64_t pixel_cap_;
    SpaceSurvey space_;
    std::vector<CostumeSurvey> costumes_;
    int next_ = 0;
    std::unique_ptr<Workspace> work_;  // the outline, the decoded costume and the palette in force
};

// The palette costume n is painted with, as a survey gives its colours:
// its room's, or for a room without one (or with a bad one) the last good
// one before it in index order, black before any.
RoomPalette palette_in_force(const LecFile &file, int n);

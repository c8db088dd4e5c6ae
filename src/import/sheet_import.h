// A costume's sprite sheet put back: the sheet that vestrel-export --sheet
// writes (c<costume>_sheet.png, export/compose.h) cut into the images of
// its frames, which the import then reads as it reads image files.
//
// The frame data beside the sheet (c<costume>_sheet.json,
// export/sheet_data.h) must describe the costume's sheet as the export lays
// it out: the same frames by name, each at the same place and size, and
// the same sheet size. It is text a user or a tool may have changed, so
// every field that is read is checked, and a sheet that does not match is
// refused rather than read another way.
//
// Each image takes the pixels of its own rectangle in its frame, where the
// export drew it: the reference point's place in the cell plus the
// image's offsets. Pixels painted in the frame around that rectangle grow
// the image to take them in, its offsets following from the reference
// point; a sheet never makes an image smaller. A pixel is painted when it
// is not the sheet's background: fully transparent, or in a sheet read by
// index (its palette the costume's colours in order) the background's own
// entry after them. Pixels painted outside every frame are refused,
// counted, never dropped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "import/import.h"
#include "model/survey.h"

struct SheetSubmission {
    int costume = 0;
    std::string name;  // c<costume>_sheet.png
    std::vector<uint8_t> png;
    bool has_data = false;  // its frame data was beside it
    std::vector<uint8_t> data;
};

// No costume's sheet data comes near this (4096 frames of some 400 bytes);
// a larger one is refused before it is parsed.
constexpr uint64_t kMaxSheetDataSize = uint64_t{16} << 20;
// The refusal of frame data of size bytes over that.
std::string sheet_data_too_large(uint64_t size);

// Cuts sheet into one submission per frame, appended to frames, from the
// costume's survey s (its images, sheet layout and colours). pixel_cap: a
// sheet of more pixels is none that vestrel-export writes. False, with a
// line each in refusals ("c0_sheet.json: ..."), when the sheet or its data
// is refused; frames is then unchanged.
bool cut_sheet(const SheetSubmission &sheet, const CostumeSurvey &s, uint64_t pixel_cap,
               std::vector<ImageSubmission> &frames, std::vector<std::string> &refusals);

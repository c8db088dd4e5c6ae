// Changed images put back into a LEC file.
//
// Each submitted image names a slot of a costume (by the exporter's file
// name). It is read, mapped to the costume's colours and compared with
// the slot's image: one whose pixels, size and offsets are unchanged keeps
// its bytes, so that an unchanged export gives back the same file. A
// changed one is encoded anew and laid into its costume's block (see
// record_layout.h). Before the new file is handed back, every costume of
// it is decoded and compared with the old file and the new images: any
// difference but the intended ones is a fault, and nothing is handed back.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/defaults.h"
#include "encoders/png_reader.h"
#include "model/limits.h"
#include "import/record_layout.h"
#include "import/source_check.h"
#include "lec/costume.h"
#include "lec/lecfile.h"

// A frame of a costume's sprite sheet, cut out as its image (sheet_import.h):
// the picture, with the offsets that follow from where it lies in its frame,
// and its top left corner on the sheet, from which messages count pixels.
struct SheetFrame {
    PngPicture picture;
    int16_t x = 0, y = 0;
    uint32_t left = 0, top = 0;
};

struct ImageSubmission {
    std::string name;  // the file's name, as messages give it
    int costume = 0, table = 0, slot = 0;
    std::vector<uint8_t> png;  // the file's bytes
    // A frame of a sheet instead of a file (png unused): it takes its own
    // offsets, not index.json's. One frame and one file may name a slot;
    // when both change it, they must agree.
    std::shared_ptr<const SheetFrame> frame = nullptr;
};

// New offsets of images, from the exporter's index.json: (costume, table,
// slot) to (x, y).
using ImageOffsets = std::map<std::tuple<int, int, int>, std::pair<int16_t, int16_t>>;

struct ImportOptions {
    int transparent = kDefaultTransparentIndex;  // -t: the entry of fully transparent pixels, -1 none
    // The file the images were exported from, as the folder's index.json
    // records it: an import into another file is refused
    // (source_check.h), unless other_file says that it is meant.
    RecordedSource source;
    bool other_file = false;
};

struct ImportResult {
    std::vector<uint8_t> file;  // the new file, masked as on disk
    int images_changed = 0;     // submitted images that changed
    std::vector<std::string> changed_names;  // their names, costume by costume
    struct CostumeSpace {
        int costume;
        // The bytes its images take after the change, each distinct one
        // encoded the shortest way, and may take (model/image_space.h).
        size_t used, capacity;
    };
    std::vector<CostumeSpace> costumes;  // the costumes that changed, in order
    // Slots that changed with another because they share its record, as
    // "c1_t0_i2.png also changes c1_t1_i0 (the same image record)".
    std::vector<std::string> shared;
    // What the caller should know but did not stop the import, one line
    // each: an index.json that does not say which file it was exported from.
    std::vector<std::string> warnings;
    // Refused because the images were exported from another file.
    bool other_file_refused = false;
};

// "costume 9 is not in the file (its costumes are 0 to 3)".
std::string costume_not_in_file(int costume, int count);

// Puts images into lec. False when anything is refused: refusals then
// holds one line for each ("NAME: reason"), and result is empty.
// limits.pixel_cap is the decoder's cap, which the new file must keep.
bool import_images(const LecFile &lec, const std::vector<ImageSubmission> &images, const ImageOffsets &offsets,
                   const ImportOptions &options, ImportResult &result, std::vector<std::string> &refusals,
                   const Limits &limits = {});

// "3 images of 2 costumes changed; costume 5 uses 412 of its 460 bytes of
// images", then a line for each shared record; each line with its line feed.
std::string import_summary(const ImportResult &result);

// The check of a new file (unmasked) against the old one: the bytes
// outside the written ranges are the old bytes, the index is the same, and
// every costume decodes to the old one but for the changed slots, (costume,
// table, slot), which hold exactly their new images. What differs, as a
// message; empty when nothing does.
struct ExpectedImage {
    uint16_t width = 0, height = 0;
    int16_t x = 0, y = 0;
    const uint8_t *pixels = nullptr;  // width x height indices, row by row
};
using ExpectedImages = std::map<std::tuple<int, int, int>, ExpectedImage>;
std::string check_new_file(const LecFile &old, const ByteView &new_file, std::vector<ByteRange> written,
                           const ExpectedImages &changed, uint64_t pixel_cap = kCostumePixelCap);

// The refusal of a new file that failed its check (fault, as
// check_new_file says it).
std::string new_file_fault(const std::string &fault);

// Reads the offsets of an index.json as the exporter writes it:
// {"costumes": [{"number": N, "images": [{"table", "slot", "x", "y"}, ...]}]}.
// False with the reason when the text is no such document.
bool read_image_offsets(const std::string &json_text, ImageOffsets &offsets, std::string &reason);

// A folder of changes: the images of an edited LEC file that differ from
// those of the original it was made from.
//
// A mod is shared as what it changes, not as the changed game file: the
// folder holds the changed images under the names a whole export gives
// them, and its index.json records the original's identity, so that
// vestrel-import puts them into that file and no other. A costume
// recoloured (its colour map naming other entries of the room palette) is
// carried too, by the palette_indices its index.json entry gives, with
// the images that differ, if any. Nothing else can be carried so: two
// files whose costumes differ in anything else (their number, the images
// of a table, whether a slot holds one, the layout, the number of colours
// or the room palette's colours) are not an original and its edit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "model/survey.h"
#include "lec/lecfile.h"

// The names of the two files, for messages, and why colours that differ
// cannot be carried over, in the words of the front end (the programs
// write a folder of images; the web page, a zip of changes).
struct ChangeFiles {
    std::string original, edited;
    std::string no_colours = "a folder of images carries no colours";
};

// edited_costumes is a survey of edited; keeps in it only the images that
// differ from original's (size, offsets or pixels), and selects only the
// costumes that hold one or are recoloured. A costume neither file can decode is left out
// when its block is the same in both. False with the reason when the
// files' costumes differ in more than their images' pictures (the
// survey is then unchanged in meaning but for what was looked at).
bool keep_changed_images(const LecFile &original, const LecFile &edited, std::vector<CostumeSurvey> &edited_costumes,
                         const ChangeFiles &names, Error &error, uint64_t pixel_cap = kCostumePixelCap);

// The same a costume at a time, for a caller that must stay responsive on
// a large file (the web page): begin() (false as keep_changed_images is
// for files of other costume counts), then next() until done(); a next()
// that returns false ends it with the reason. The original is surveyed
// first, a costume a step, then each costume compared. The files, the
// survey must outlive the run.
class ChangedImagesRun {
public:
    ChangedImagesRun();
    ChangedImagesRun(ChangedImagesRun &&);
    ChangedImagesRun &operator=(ChangedImagesRun &&);
    ~ChangedImagesRun();

    bool begin(const LecFile &original, const LecFile &edited, std::vector<CostumeSurvey> &edited_costumes,
               ChangeFiles names, Error &error, uint64_t pixel_cap = kCostumePixelCap);
    bool next(Error &error);
    bool done() const { return work_ == nullptr || compared_ >= edited_costumes_->size(); }
    // The steps taken and to take in all.
    size_t steps() const;
    size_t total() const { return work_ ? 2 * edited_costumes_->size() : 0; }

private:
    struct Work;
    const LecFile *original_ = nullptr;
    const LecFile *edited_ = nullptr;
    std::vector<CostumeSurvey> *edited_costumes_ = nullptr;
    ChangeFiles names_;
    uint64_t pixel_cap_ = kCostumePixelCap;
    std::unique_ptr<Work> work_;  // the original's survey and the two costumes decoded
    size_t compared_ = 0;
};

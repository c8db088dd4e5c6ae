// An import a costume at a time: the phases of import_images, for a caller
// that puts images into one costume of a file it holds and checks that
// costume alone (document/edits.h: each of the web page's replacements
// costs what its costume costs, not what the file does).
//
// import_images is these in order: the submissions grouped by costume,
// each costume imported (read and map its images, find what changed,
// check its pixel cap, lay out its records, record the result), then the
// whole new file checked (check_new_file).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/image_space.h"
#include "model/survey.h"
#include "import/import.h"

// A submitted image that changes its slot, mapped to the costume's colours.
struct ImageChange {
    const ImageSubmission *image = nullptr;
    uint16_t width = 0, height = 0;
    int16_t x = 0, y = 0;
    std::vector<uint8_t> indices;  // width x height, row by row

    bool same_as(const ImageChange &o) const;
};

// Where the costumes of an import write, and what the check of what they
// wrote expects.
struct ImportOutput {
    // (*out)[p - base] is position p of the new file, unmasked: the whole
    // file (base 0), or only the block of the costume imported.
    std::vector<uint8_t> *out = nullptr;
    size_t base = 0;
    std::vector<ByteRange> written;                     // the file positions written
    std::vector<std::unique_ptr<ImageChange>> changes;  // kept for the check, which points into them
    ExpectedImages changed_slots;                       // every slot of a changed record, with its new image
};

// An import into a costume that an edit changed already, from the file as
// opened with every image the edits put in it: a refusal for space counts
// against the costume as edited so far and names only the images new to
// it, not those put in before.
struct EditedCostume {
    const Costume *costume = nullptr;  // decoded as edited so far
    ImageSpace space;                   // its image space so
    std::vector<const ImageSubmission *> fresh;
    // The entry of fully transparent pixels of each image put in before,
    // when not the import's (ImportOptions::transparent): an image keeps
    // the one it was put in with.
    std::map<const ImageSubmission *, int> transparent;
};

// The submitted images by costume, in the order submitted; one naming a
// costume not among the count of the file, or a slot named before, is
// refused.
std::map<int, std::vector<const ImageSubmission *>> group_submissions(const std::vector<ImageSubmission> &images,
                                                                      int count, std::vector<std::string> &refusals);

// Imports list, the images of costume number of lec, whose survey entry
// (for its colours) is survey, into output; what changed goes into result.
// outline is storage for the costume's outline. A costume recoloured in
// the same import (recolour) matches its images against its new colours,
// but an image still in the colours it was exported with (not repainted
// since) against those. False when anything of the
// costume is refused (a line each in refusals); output may then hold part
// of the costume's records.
bool import_costume(const LecFile &lec, int number, const std::vector<const ImageSubmission *> &list,
                    const CostumeSurvey &survey, const ImageOffsets &offsets, const ImportOptions &options,
                    const Limits &limits, CostumeOutline &outline, ImportOutput &output, ImportResult &result,
                    std::vector<std::string> &refusals, const EditedCostume *edited = nullptr,
                    const Recolour *recolour = nullptr);

// The check of costume k of a new file: was, the costume of the old file,
// and is, of the new one, differ only in the changed slots, which hold
// exactly their new images, and its colour map is recolour's when given.
// What differs, as check_new_file says it; empty when nothing does.
std::string check_costume(int k, const Costume &was, const Costume &is, const ExpectedImages &changed,
                          const Recolour *recolour = nullptr);

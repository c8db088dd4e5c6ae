/*
 * Compares an edited LEC file with its original, costume by costume, and strips from the edited
 * file's survey every image whose picture did not change. keep_changed_images drives a
 * ChangedImagesRun to its end. The run first surveys the original one costume per step, without
 * measuring image space, and then compares one edited costume per step. Between steps it keeps the
 * original's survey and two Costume decodes that are reused, held in Work. begin must succeed
 * before next is called.
 */
#include "model/changed_images.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "lec/costume.h"

namespace {

// The bytes of the block at block, as its header gives them, cut by the
// end of the file.
ByteView block_bytes(const LecFile &file, BlockLocation block) {
    const ByteView bytes = file.view();
    uint32_t size = 0;
    // A missing block, or a size field that cannot be read, gives an empty view, and two empty
    // views compare equal in same_bytes.
    if (block == kNoBlock || !bytes.be32(block + 4, size)) return ByteView{nullptr, 0};
    // The length is the smaller of the header's size and the bytes left. For example, a block at
    // 100 of a 150-byte file whose header says 80 gives 50 bytes.
    return ByteView{bytes.data + block, std::min<size_t>(size, bytes.size - block)};
}

bool same_bytes(const ByteView &a, const ByteView &b) {
    // The size-0 test keeps memcmp away from the null data of an empty view.
    return a.size == b.size && (a.size == 0 || std::memcmp(a.data, b.data, a.size) == 0);
}

bool same_colour_map(const CostumeSurvey &a, const CostumeSurvey &b) {
    // Reads only a.colors entries of each map, so callers test that both counts are equal first.
    return std::equal(a.color_map, a.color_map + a.colors, b.color_map);
}

bool same_colours(const CostumeSurvey &a, const CostumeSurvey &b) {
    for (int c = 0; c < a.colors; ++c) {
        if (a.rgb[c].r != b.rgb[c].r || a.rgb[c].g != b.rgb[c].g || a.rgb[c].b != b.rgb[c].b) return false;
    }
    return true;
}

bool same_picture(const ImageSlot &a, const ImageSlot &b) {
    return a.width == b.width && a.height == b.height && a.x == b.x && a.y == b.y &&
           std::memcmp(a.pixels, b.pixels, size_t(a.width) * a.height) == 0;
}

}  // namespace

// Stops at the first failing step and returns false with error set; the costumes already compared
// stay filtered.
bool keep_changed_images(const LecFile &original, const LecFile &edited, std::vector<CostumeSurvey> &edited_costumes,
                         const ChangeFiles &names, Error &error, uint64_t pixel_cap) {
    ChangedImagesRun run;
    if (!run.begin(original, edited, edited_costumes, names, error, pixel_cap)) return false;
    while (!run.done()) {
        if (!run.next(error)) return false;
    }
    return true;
}

struct ChangedImagesRun::Work {
    SurveyRun survey;                  // of the original, the costumes selected in the edited file
    std::vector<CostumeSurvey> before;  // once surveyed
    Costume old_costume, new_costume;
};

ChangedImagesRun::ChangedImagesRun() = default;
ChangedImagesRun::ChangedImagesRun(ChangedImagesRun &&) = default;
ChangedImagesRun &ChangedImagesRun::operator=(ChangedImagesRun &&) = default;
ChangedImagesRun::~ChangedImagesRun() = default;

// During the survey phase this counts the costumes surveyed, and afterwards the edited survey's
// size plus those compared. For example, 10 costumes with 3 compared gives 13 of total()'s 20.
size_t ChangedImagesRun::steps() const {
    if (!work_) return 0;
    return work_->before.empty() ? size_t(work_->survey.surveyed()) : edited_costumes_->size() + compared_;
}

bool ChangedImagesRun::begin(const LecFile &original, const LecFile &edited,
                             std::vector<CostumeSurvey> &edited_costumes, ChangeFiles names, Error &error,
                             uint64_t pixel_cap) {
    // Cleared first, so a begin that fails leaves done() true.
    work_.reset();
    compared_ = 0;
    if (original.index.count != edited.index.count) {
        return fail(error, names.original + " has " + std::to_string(original.index.count) + " costumes and " +
                               names.edited + " " + std::to_string(edited.index.count) +
                               ": they are not one file and its edit");
    }
    std::vector<bool> selected(size_t(original.index.count), false);
    // Only the costumes selected in the edited survey get their original blocks read, indexed by
    // costume number.
    for (const CostumeSurvey &s : edited_costumes) selected[size_t(s.number)] = s.selected;
    original_ = &original;
    edited_ = &edited;
    edited_costumes_ = &edited_costumes;
    names_ = std::move(names);
    pixel_cap_ = pixel_cap;
    // The comparison needs only readability, colours and images, so image space is skipped.
    work_.reset(new Work{SurveyRun(original, std::move(selected), pixel_cap, SpaceSurvey::Skip), {}, {}, {}});
    // An index of no costumes finishes its survey here, with no next() call.
    if (work_->survey.done()) work_->before = work_->survey.take();
    return true;
}

bool ChangedImagesRun::next(Error &error) {
    if (done()) return true;
    Work &w = *work_;
    // Survey phase: one costume of the original per call, and it never fails.
    if (!w.survey.done()) {
        w.survey.next(*original_);
        if (w.survey.done()) w.before = w.survey.take();
        return true;
    }
    const LecFile &original = *original_, &edited = *edited_;
    const ChangeFiles &names = names_;
    const std::string both = names.original + " and " + names.edited;
    // compared_ advances before the selection test, so an unselected costume still takes one step.
    CostumeSurvey &s = (*edited_costumes_)[compared_++];
    if (!s.selected) return true;
    const CostumeSurvey &was = w.before[size_t(s.number)];
    const std::string costume = "costume " + std::to_string(s.number);
    const BlockLocation old_block = original.index.entries[size_t(s.number)].costume_block;
    const BlockLocation new_block = edited.index.entries[size_t(s.number)].costume_block;
    if (!was.readable || !s.readable) {
        // What cannot be decoded cannot be compared: it may only be
        // left as it is.
        if (!was.readable && !s.readable &&
            same_bytes(block_bytes(original, old_block), block_bytes(edited, new_block))) {
            // Both unreadable with byte-identical blocks: the costume is dropped from the
            // selection and is not an error.
            s.selected = false;
            return true;
        }
        // Names the file whose costume is unreadable, the original's when both are. When both are
        // unreadable, this branch is reached only because their blocks differ, so the message says
        // so.
        const CostumeSurvey &bad = was.readable ? s : was;
        return fail(error, costume + " cannot be decoded in " + (was.readable ? names.edited : names.original) +
                               " (" + bad.error + ")" +
                               (was.readable == s.readable ? ", and differs between " + both : std::string()));
    }
    // A recolour (other palette entries in the colour map) is carried,
    // as index.json's palette_indices; other colours of the same
    // entries (a room palette changed) or another layout are not.
    const bool recoloured = was.mode == s.mode && was.colors == s.colors && !same_colour_map(was, s);
    // Without a recolour, any difference in mode, colour count or RGB values stops the run.
    if (!recoloured && (was.mode != s.mode || was.colors != s.colors || !same_colours(was, s))) {
        return fail(error, costume + " has other colours or another layout in " + names.edited + " than in " +
                               names.original + "; " + names.no_colours);
    }
    // These Costume objects live in Work, so each step reuses their storage.
    Costume &old_costume = w.old_costume, &new_costume = w.new_costume;
    if (!decode_costume_indices(original.view(), old_block, old_costume, error, pixel_cap_) ||
        !decode_costume_indices(edited.view(), new_block, new_costume, error, pixel_cap_)) {
        // error already holds the decoder's reason, which is wrapped with the costume's number.
        return fail(error, costume + ": " + error.explained());
    }
    for (int t = 0; t < kTableCount; ++t) {
        const CostumeTable &a = old_costume.tables[t], &b = new_costume.tables[t];
        bool same = a.image_count == b.image_count;
        // Each table must keep its image count and, slot by slot, its valid flag, so a slot cannot
        // gain or lose an image.
        for (int i = 0; same && i < a.image_count; ++i) same = a.slots[i].valid == b.slots[i].valid;
        if (!same) {
            return fail(error, costume + " has other images in table " + std::to_string(t) + " in " + names.edited +
                                   " than in " + names.original + "; only the pictures of images can change");
        }
    }
    // Because the valid flags matched, every surveyed entry's table and slot index a valid slot in
    // both decodes.
    s.images.erase(std::remove_if(s.images.begin(), s.images.end(),
                                  [&](const ImageEntry &e) {
                                      return same_picture(old_costume.tables[e.table].slots[e.slot],
                                                          new_costume.tables[e.table].slots[e.slot]);
                                  }),
                   s.images.end());
    // A costume stays selected when an image still differs or it was recoloured.
    s.selected = !s.images.empty() || recoloured;
    return true;
}

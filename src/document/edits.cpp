/*
 * Implements Edits around one private method, put. put re-imports every costume a change touches
 * from the original file's block, together with every image kept for it. It checks that the import
 * wrote only inside that block, copies the new blocks into the working copy, and decodes each one
 * against the original before keeping it. prepare builds the working copy in budgeted pieces,
 * first the file's bytes and then its survey entries; put asks for all of it at once. Each kept
 * change pushes a Step recording what it replaced, and undo pops and restores the last Step. After
 * put or undo, resurvey refreshes the survey entries of the costumes listed in last_costumes_.
 */
#include "document/edits.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <utility>

#include "model/image_space.h"
#include "model/survey.h"

namespace {

// Puts a newline between entries and none after the last; an empty vector gives an empty string.
std::string lines_of(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

}  // namespace

// Only a pointer is kept, so the original must outlive this object and any object it is moved
// into; working_ stays closed until the first kept change.
Edits::Edits(const Document &original) : original_(&original) {}

// Each call copies at most bytes of the file, then spends what is left on survey entries at one
// per sizeof(CostumeSurvey) bytes, plus one. made turns true only on the call that finishes. For a
// 1000-byte file and bytes = 400, the first two calls copy 400 each, and the third copies 200 and
// then moves entries. put passes SIZE_MAX, which finishes in one call.
bool Edits::prepare(size_t bytes, bool &made, Error &error) {
    made = working_.is_open();
    if (made) return true;
    const Document &original = *original_;
    const LecFile &file = original.file();
    if (!copy_.bytes) {
        // malloc(0) may give none, which would read as a lack of memory.
        copy_.bytes.reset(static_cast<uint8_t *>(std::malloc(file.size ? file.size : 1)));
        if (!copy_.bytes) return fail(error, ErrorCode::NoMemory);
        copy_.costumes.reserve(original.costumes().size());
    }
    if (copy_.copied < file.size) {
        const size_t n = std::min(bytes, file.size - copy_.copied);
        std::memcpy(copy_.bytes.get() + copy_.copied, file.bytes.get() + copy_.copied, n);
        copy_.copied += n;
        // Not yet whole: returns true with made still false, and the next call resumes at
        // copy_.copied.
        if (copy_.copied < file.size) return true;
        bytes -= n;
    }
    // The survey: its entries counted by their size.
    const std::vector<CostumeSurvey> &costumes = original.costumes();
    // The + 1 makes every call move at least one entry, so a budget used up by the bytes still
    // makes progress.
    for (size_t left = bytes / sizeof(CostumeSurvey) + 1; left > 0 && copy_.costumes.size() < costumes.size(); --left) {
        copy_.costumes.push_back(costumes[copy_.costumes.size()]);
    }
    if (copy_.costumes.size() < costumes.size()) return true;
    LecFile copy;
    copy.bytes = std::move(copy_.bytes);
    copy.size = file.size;
    copy.index = file.index;
    // The copy keeps the original's size and index, so block positions read from the original by
    // block_of hold in the working copy too.
    Document w(original.limits());
    w.adopt(std::move(copy), original.name());
    w.costumes_ = std::move(copy_.costumes);
    working_ = std::move(w);
    copy_ = Copy{};
    made = true;
    return true;
}

// A recolour is a put with no images and no offsets, only options.colours[n]; find_recolour then
// decides whether it changes anything.
bool Edits::recolour(int n, const std::vector<uint8_t> &palette_indices, Error &error) {
    if (n < 0 || n >= original_->costume_count()) {
        return fail(error, "costume " + std::to_string(n) + " is not in the file");
    }
    ImportOptions options;
    IndexColours &lists = options.colours[n];
    lists.has_indices = true;
    lists.palette_indices = palette_indices;
    std::vector<std::string> warnings;
    return put({}, {}, options, warnings, error);
}

// The warnings put returns are dropped here; put_in hands them to its caller.
bool Edits::replace(ImageSubmission image, const ImportOptions &options, Error &error) {
    std::vector<ImageSubmission> images;
    images.push_back(std::move(image));
    std::vector<std::string> warnings;
    return put(std::move(images), {}, options, warnings, error);
}

bool Edits::put_in(std::vector<ImageSubmission> images, const ImageOffsets &offsets, const ImportOptions &options,
                   std::vector<std::string> &warnings, Error &error) {
    return put(std::move(images), offsets, options, warnings, error);
}

// The length is the big-endian 32-bit value four bytes into the block, clamped to what is left of
// the file. A length of 500 at position 9800 of a 10000-byte file gives 200. The original's index
// also serves the working copy, because put rewrites blocks in place at this same length.
std::pair<size_t, size_t> Edits::block_of(int n) const {
    const LecFile &file = original_->file();
    const size_t at = original_->file().index.entries[size_t(n)].costume_block;
    uint32_t length = 0;
    file.view().be32(at + 4, length);
    return {at, std::min<size_t>(length, file.size - at)};
}

void Edits::resurvey(int n) {
    Document &w = working_;
    // Drops the cached decoded costume, which would otherwise still show the old bytes.
    w.decoded_number_ = -1;
    // Its colours: the recolour's, or those of the file as opened.
    CostumeSurvey &s = w.costumes_[size_t(n)];
    const CostumeSurvey &opened = original_->costumes()[size_t(n)];
    const auto recolour = recolours_.find(n);
    for (int c = 0; c < s.colors; ++c) {
        s.color_map[c] = recolour == recolours_.end() ? opened.color_map[c] : recolour->second.map[size_t(c)];
        s.rgb[c] = recolour == recolours_.end() ? opened.rgb[c] : recolour->second.rgb[size_t(c)];
    }
    const BlockLocation block = w.file_.index.entries[size_t(n)].costume_block;
    Costume costume;
    Error error;
    // The costume decoded when it was checked; it decodes again.
    if (decode_costume_indices(w.file_.view(), block, costume, error, w.limits_.pixel_cap)) {
        resurvey_images(w.costumes_[size_t(n)], w.file_.view(), block, costume);
    }
}

bool Edits::put(std::vector<ImageSubmission> images, const ImageOffsets &offsets, const ImportOptions &options,
                std::vector<std::string> &warnings, Error &error) {
    const Document &original = *original_;
    // Every refusal is gathered before anything changes: source, grouping, recolours, then each
    // costume's import.
    if (!original.survey_whole()) return fail(error, "the file is not surveyed");
    std::vector<std::string> refusals;
    ImportResult source;
    if (!original.check_source(options, source, refusals)) return fail(error, lines_of(refusals));
    const int count = original.costume_count();
    std::map<int, std::vector<const ImageSubmission *>> by_costume = group_submissions(images, count, refusals);
    // The recolours the options give: each costume whose palette entries
    // they change, or give back as opened (its recolour then undone).
    std::map<int, std::optional<Recolour>> recoloured;
    for (const auto &[number, lists] : options.colours) {
        // Only lists that can change the map count: indices always, and RGB only when
        // check_color_map is on.
        if (!lists.has_indices && !(lists.has_rgb && options.check_color_map)) continue;
        if (number >= count) {
            refusals.push_back("index.json: costume " + std::to_string(number) + " is not in the file");
            continue;
        }
        const CostumeSurvey &s = original.costumes()[size_t(number)];
        if (!s.readable) {
            refusals.push_back("costume " + std::to_string(number) + ": " + s.error);
            continue;
        }
        Recolour recolour;
        bool refused = false;
        std::string reason;
        const bool changes = find_recolour(number, lists, CostumeColourMap{s.colors, s.color_map, s.rgb},
                                           palette_in_force(original.file(), number), options.check_color_map,
                                           recolour, refused, reason);
        // If a costume that has a recolour recorded shows no change, the options give its opened
        // colours back, so nullopt marks that recolour for removal.
        if (refused) refusals.push_back(reason);
        else if (changes) recoloured[number] = recolour;
        else if (recolours_.count(number)) recoloured[number] = std::nullopt;
    }
    if (!refusals.empty()) return fail(error, lines_of(refusals));
    // These are the recolours in force after this step. They feed the import and, on success,
    // become recolours_.
    std::map<int, Recolour> recolours = recolours_;
    for (const auto &[number, recolour] : recoloured) {
        by_costume[number];  // imported anew, with the images it has
        if (recolour) recolours[number] = *recolour;
        else recolours.erase(number);
    }
    // Offsets given now override the ones already recorded for the same slot.
    ImageOffsets merged = offsets_;
    for (const auto &[slot, at] : offsets) merged[slot] = at;
    const Limits &limits = original.limits();
    // This is the file as currently edited, so import_costume sees earlier changes. The block it
    // writes into still starts from the original's bytes.
    const ByteView now = document().file().view();

    // Each costume imported anew from the file as opened with all its
    // images, the new ones first (a refusal of the costume names them),
    // into a copy of its block.
    struct Pending {
        int number;
        std::vector<uint8_t> block;
        CostumeEdit edit;
    };
    std::vector<Pending> pending;
    // The frames of sheets whose change was taken (import_costume): a slot
    // that a file and a frame name keeps that one of the two.
    std::set<const ImageSubmission *> frames_taken;
    std::unique_ptr<CostumeOutline> outline(new (std::nothrow) CostumeOutline);
    if (!outline) return fail(error, ErrorCode::NoMemory);
    for (const auto &[number, fresh] : by_costume) {
        // The fresh images come first, then each earlier replacement of this costume whose table
        // and slot no fresh image names. A fresh image for table 2, slot 7 therefore drops the
        // kept one there.
        std::vector<const ImageSubmission *> list = fresh;
        EditedCostume edited;
        edited.fresh = fresh;
        for (const auto &[slot, image] : images_) {
            if (std::get<0>(slot) != number) continue;
            // A reference of its own: a lambda may not capture a structured
            // binding before C++20 as clang (Emscripten's) implements it.
            const ImageSubmission &kept = image;
            const bool again = std::any_of(fresh.begin(), fresh.end(), [&](const ImageSubmission *im) {
                return im->table == kept.table && im->slot == kept.slot;
            });
            if (again) continue;
            list.push_back(&image);
            // Kept images carry the transparent entry they were put in with, not this call's
            // options.transparent.
            edited.transparent[&image] = transparent_.at(slot);
        }
        const auto [at, length] = block_of(number);
        Costume current;
        Error unread;
        // A costume that does not decode as edited is imported without an EditedCostume.
        const bool read_now = decode_costume_indices(now, at, current, unread, limits.pixel_cap);
        if (read_now) {
            edited.costume = &current;
            edited.space = image_space(now, at, *current.outline, current);
        }
        Pending p{number, std::vector<uint8_t>(original.file().bytes.get() + at,
                                               original.file().bytes.get() + at + length),
                  CostumeEdit{}};
        ImportOutput output;
        output.out = &p.block;
        // base = at lets import_costume write by file position into a buffer that holds only this
        // block.
        output.base = at;
        const auto recolour = recolours.find(number);
        const Recolour *new_colours = recolour == recolours.end() ? nullptr : &recolour->second;
        if (!import_costume(original.file(), number, list, original.costumes()[size_t(number)], merged, options,
                            limits, *outline, output, p.edit.result, refusals, read_now ? &edited : nullptr,
                            new_colours)) {
            // A refused costume has added its lines to refusals; the loop goes on so that every
            // costume's refusals are reported together.
            continue;
        }
        if (new_colours) {
            write_colour_map(at, original.costumes()[size_t(number)].mode, *new_colours, p.block, at, output.written);
        }
        // Only this block is copied into the working copy, so any written range outside [at, at +
        // length) is refused. For at = 100 and length = 50, a range ending at 151 is refused.
        for (const ByteRange &r : output.written) {
            if (r.first < at || r.second > at + length) {
                refusals.push_back(new_file_fault("bytes outside the costume's block changed"));
                break;
            }
        }
        for (const std::unique_ptr<ImageChange> &c : output.changes) {
            if (c->image->frame) frames_taken.insert(c->image);
        }
        // These pointers point into images and images_, both of which are moved from below.
        for (std::unique_ptr<ImageChange> &c : output.changes) c->image = nullptr;  // names taken; moves below
        p.edit.written = std::move(output.written);
        p.edit.changes = std::move(output.changes);
        p.edit.slots = std::move(output.changed_slots);
        pending.push_back(std::move(p));
    }
    if (!refusals.empty()) return fail(error, lines_of(refusals));

    // Written into the working copy, made at the first replacement (what
    // prepare() has not made yet).
    bool made = false;
    // SIZE_MAX finishes the working copy in this one call; once the copy is made, prepare returns
    // at once.
    if (!prepare(SIZE_MAX, made, error)) return false;
    uint8_t *bytes = working_.file_.bytes.get();
    Step step;
    for (const Pending &p : pending) {
        const auto [at, length] = block_of(p.number);
        // The old bytes are kept both for undo and for restoring the blocks if the check below
        // fails.
        step.blocks.emplace_back(p.number, std::vector<uint8_t>(bytes + at, bytes + at + length));
        std::memcpy(bytes + at, p.block.data(), length);
    }
    // Each costume checked as check_new_file checks the whole file: it
    // decodes to the costume as opened but for its new images.
    std::string fault;
    // Each rewritten costume must be readable in both files or in neither. check_costume compares
    // a readable pair, given the changed slots and any recolour. The first fault stops the loop.
    for (const Pending &p : pending) {
        const BlockLocation block = original.file().index.entries[size_t(p.number)].costume_block;
        Costume was, is;
        Error ea, eb;
        const bool read_was = decode_costume_indices(original.file().view(), block, was, ea, limits.pixel_cap);
        const bool read_is = decode_costume_indices(working_.file_.view(), block, is, eb, limits.pixel_cap);
        const auto recolour = recolours.find(p.number);
        if (read_was != read_is) fault = "costume " + std::to_string(p.number) + " cannot be read in the new file";
        else if (read_was) {
            fault = check_costume(p.number, was, is, p.edit.slots,
                                  recolour == recolours.end() ? nullptr : &recolour->second);
        }
        if (!fault.empty()) break;
    }
    if (!fault.empty()) {
        // The blocks go back from step.blocks; images_, costumes_ and the other maps have not been
        // touched yet.
        for (const auto &[n, old] : step.blocks) std::memcpy(bytes + block_of(n).first, old.data(), old.size());
        return fail(error, new_file_fault(fault));
    }

    // Kept, with what it takes to undo it.
    last_costumes_.clear();
    for (Pending &p : pending) {
        const auto before = costumes_.find(p.number);
        if (before == costumes_.end()) {
            step.costumes[p.number] = std::nullopt;
        } else {
            step.costumes[p.number] = std::move(before->second);
        }
        costumes_[p.number] = std::move(p.edit);
        last_costumes_.push_back(p.number);
    }
    // A slot can arrive both as a file and as a sheet frame. files_named holds the slots some file
    // names; frames_kept holds the slots whose frame import_costume took.
    std::set<SlotKey> files_named, frames_kept;
    for (const ImageSubmission &image : images) {
        if (!image.frame) files_named.insert({image.costume, image.table, image.slot});
        if (frames_taken.count(&image)) frames_kept.insert({image.costume, image.table, image.slot});
    }
    for (ImageSubmission &image : images) {
        const SlotKey slot{image.costume, image.table, image.slot};
        // A frame is skipped when a file names its slot and the frame was not taken; a file is
        // skipped when a frame for its slot was taken. With both given for one slot, a taken frame
        // wins, and otherwise the file wins.
        if (image.frame ? files_named.count(slot) && !frames_kept.count(slot) : frames_kept.count(slot) > 0) continue;
        const auto before = images_.find(slot);
        if (before == images_.end()) {
            step.images[slot] = std::nullopt;
        } else {
            step.images[slot] = std::move(before->second);
            step.transparent[slot] = transparent_.at(slot);
        }
        images_[slot] = std::move(image);
        transparent_[slot] = options.transparent;
    }
    for (const auto &[slot, at] : offsets) {
        const auto before = offsets_.find(slot);
        step.offsets[slot] = before == offsets_.end() ? std::nullopt : std::optional(before->second);
        offsets_[slot] = at;
    }
    for (const auto &[number, recolour] : recoloured) {
        const auto before = recolours_.find(number);
        step.recolours[number] = before == recolours_.end() ? std::nullopt : std::optional(before->second);
    }
    recolours_ = std::move(recolours);
    steps_.push_back(std::move(step));
    // Runs after recolours_ is replaced, because resurvey reads the colours from it.
    for (const int n : last_costumes_) resurvey(n);
    warnings = std::move(source.warnings);
    return true;
}

// Restores the popped step: blocks, costume edits, images with their transparent entries, offsets,
// then recolours. working_ stays open. resurvey runs last so that it reads the restored
// recolours_.
bool Edits::undo() {
    if (steps_.empty()) return false;
    Step step = std::move(steps_.back());
    steps_.pop_back();
    uint8_t *bytes = working_.file_.bytes.get();
    last_costumes_.clear();
    for (const auto &[n, old] : step.blocks) {
        std::memcpy(bytes + block_of(n).first, old.data(), old.size());
        last_costumes_.push_back(n);
    }
    for (auto &[n, edit] : step.costumes) {
        if (edit) costumes_[n] = std::move(*edit);
        else costumes_.erase(n);
    }
    for (auto &[slot, image] : step.images) {
        if (image) {
            images_[slot] = std::move(*image);
            transparent_[slot] = step.transparent.at(slot);
        } else {
            images_.erase(slot);
            transparent_.erase(slot);
        }
    }
    for (const auto &[slot, at] : step.offsets) {
        if (at) offsets_[slot] = *at;
        else offsets_.erase(slot);
    }
    for (const auto &[n, recolour] : step.recolours) {
        if (recolour) recolours_[n] = *recolour;
        else recolours_.erase(n);
    }
    for (const int n : last_costumes_) resurvey(n);
    return true;
}

// Concatenates in costume-number order, since costumes_ is a map; recoloured lists the costumes in
// ascending order.
ImportResult Edits::summary() const {
    ImportResult all;
    for (const auto &[n, edit] : costumes_) {
        const ImportResult &r = edit.result;
        all.images_changed += r.images_changed;
        all.changed_names.insert(all.changed_names.end(), r.changed_names.begin(), r.changed_names.end());
        all.costumes.insert(all.costumes.end(), r.costumes.begin(), r.costumes.end());
        all.shared.insert(all.shared.end(), r.shared.begin(), r.shared.end());
    }
    for (const auto &[n, recolour] : recolours_) all.recoloured.push_back(n);
    return all;
}

// Read from document(), so before the first change this is the original's survey. n is not
// range-checked.
ImportResult::CostumeSpace Edits::space(int n) const {
    const CostumeSurvey &s = document().costumes()[size_t(n)];
    return {n, s.image_bytes_used, s.image_bytes_capacity};
}

bool Edits::save(std::vector<uint8_t> &masked, Error &error) const {
    // changed() counts replaced images only, so a change that only recolours does not let save
    // proceed.
    if (!changed()) return fail(error, "no image was replaced");
    std::vector<ByteRange> written;
    ExpectedImages slots;
    for (const auto &[n, edit] : costumes_) {
        written.insert(written.end(), edit.written.begin(), edit.written.end());
        slots.insert(edit.slots.begin(), edit.slots.end());
    }
    const std::string fault = check_new_file(original_->file(), working_.file().view(), written, slots,
                                             original_->limits().pixel_cap, recolours_);
    if (!fault.empty()) return fail(error, new_file_fault(fault));
    const LecFile &file = working_.file();
    try {
        masked.assign(file.bytes.get(), file.bytes.get() + file.size);
    } catch (const std::bad_alloc &) {
        return fail(error, ErrorCode::NoMemory);
    }
    // Only the copy goes through unmask_buffer; the working copy stays in the form the decoders
    // read.
    unmask_buffer(masked.data(), masked.size());
    return true;
}

int Edits::write_changes(const ExportOptions &options, const std::string &folder, OutputWriter &out, ExportLog &log) {
    if (!working_.is_open()) {
        log.failure(-1, "no image was replaced");
        return 1;
    }
    // The working copy's survey, kept to the changes for the run, which
    // takes a copy of it, and then given back.
    std::vector<CostumeSurvey> whole = working_.costumes_;
    Error error;
    // On both paths the whole survey is restored, after the run has taken its copy of the narrowed
    // one.
    if (!working_.keep_changes_from(*original_, error)) {
        working_.costumes_ = std::move(whole);
        log.failure(-1, error.explained());
        return 1;
    }
    DocumentExport run(working_, options, folder, out, log, original_);
    working_.costumes_ = std::move(whole);
    int status = 1;
    // Stepped in this thread with next() rather than DocumentExport::run, which links the workers.
    // status stays 1 when start fails.
    if (run.start()) {
        while (!run.done()) run.next();
        status = run.finish();
    }
    return status;
}

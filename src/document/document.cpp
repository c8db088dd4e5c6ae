/*
 * Holds one opened LEC file and runs the work on it. Every way of opening first calls close(), so
 * no survey, identity or decoded costume of an earlier file outlives it. A survey is made here in
 * one call or in steps, or taken over from elsewhere and checked against this file's index.
 * decode() keeps one costume and serves the single-file, thumbnail and import paths from it.
 * DocumentExport copies the survey into an ExportRun and turns each costume's outcome to and from
 * JSON so that separate workers can share one run.
 */
#include "document/document.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "encoders/json_text.h"
#include "model/changed_images.h"
#include "export/compose.h"
#include "export/listing.h"
#include "export/thumbnail.h"
#include "lec/file_identity.h"

namespace {

// Marks the costumes of ranges (all for none) among count. False, with the
// reason, when a number is not in the file.
bool select_costumes(const CostumeRanges &ranges, int count, std::vector<bool> &selected, Error &error) {
    // With no ranges every entry starts true; otherwise all start false and each range marks its
    // own. For example, count 10 and ranges {{2,4}} mark 2, 3 and 4.
    selected.assign(size_t(count), ranges.empty());
    for (const auto &[low, high] : ranges) {
        if (high >= count) {
            // Only high is tested against count, so the message names low when the whole range
            // lies past the end, or else count, the first number past it. Count 10 and 8-12 report
            // "costume 10 … its costumes are 0 to 9"; 15-20 reports costume 15.
            const int bad = low >= count ? low : count;
            // A refused selection leaves no partly marked vector for the caller.
            selected.clear();
            return fail(error, "costume " + std::to_string(bad) + " is not in the file (" +
                                   (count == 0 ? std::string("it has no costumes")
                                               : "its costumes are 0 to " + std::to_string(count - 1)) +
                                   ")");
        }
        for (int n = low; n <= high; ++n) selected[size_t(n)] = true;
    }
    return true;
}

}  // namespace

bool Document::open(const std::string &path, Error &error) {
    close();
    if (!read_lec_file(path.c_str(), file_, error)) return false;
    // The name is set only once the read succeeded, so a failure leaves it empty as close() left
    // it.
    name_ = path;
    return true;
}

bool Document::adopt(ByteBuffer masked, size_t size, std::string name, Error &error) {
    close();
    if (!adopt_lec_buffer(std::move(masked), size, file_, error)) return false;
    name_ = std::move(name);
    return true;
}

void Document::adopt(LecFile file, std::string name) {
    close();
    file_ = std::move(file);
    name_ = std::move(name);
}

void Document::close() {
    file_ = LecFile{};
    name_.clear();
    identity_.reset();
    costumes_.clear();
    survey_run_.reset();
    decoded_.release_pixels();
    // -1 stops decode() from returning pixels of the file just forgotten. limits_ is the one
    // member left as it was.
    decoded_number_ = -1;
}

// Without a known identity this hashes the bytes again on every call: nothing is stored, as the
// method is const.
FileIdentity Document::identity() const { return identity_ ? *identity_ : file_identity(file_); }

bool Document::know_identity(const FileIdentity &identity) {
    const std::string &hex = identity.sha256;
    // The size must equal this file's and the digest must be exactly 64 lower-case hexadecimal
    // characters; upper-case digits are refused.
    if (identity.size != file_.size || hex.size() != 64 ||
        !std::all_of(hex.begin(), hex.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) {
        return false;
    }
    identity_ = identity;
    return true;
}

bool Document::survey(const CostumeRanges &ranges, Error &error, SpaceSurvey space) {
    // Both are emptied before selecting, so a refused range leaves no survey and no run in
    // progress.
    costumes_.clear();
    survey_run_.reset();
    std::vector<bool> selected;
    if (!select_costumes(ranges, costume_count(), selected, error)) return false;
    costumes_ = survey_costumes(file_, selected, limits_.pixel_cap, space);
    return true;
}

bool Document::survey_begin(const CostumeRanges &ranges, Error &error, SpaceSurvey space) {
    costumes_.clear();
    survey_run_.reset();
    std::vector<bool> selected;
    if (!select_costumes(ranges, costume_count(), selected, error)) return false;
    // costumes_ stays empty until survey_next() finishes the run.
    survey_run_ = std::make_unique<SurveyRun>(file_, std::move(selected), limits_.pixel_cap, space);
    return true;
}

bool Document::survey_next() {
    // Without a run in progress there is nothing to step, and false says the survey is over.
    if (!survey_run_) return false;
    survey_run_->next(file_);
    if (!survey_run_->done()) return true;
    // On the last costume the result moves into costumes_ and the run is dropped, which is what
    // lets survey_whole() become true.
    costumes_ = survey_run_->take();
    survey_run_.reset();
    return false;
}

bool Document::adopt_survey(std::vector<CostumeSurvey> costumes, Error &error) {
    survey_run_.reset();
    costumes_.clear();
    // The whole survey is taken as one part appended to an empty survey, then must cover every
    // costume or is dropped again.
    if (!adopt_survey_part(std::move(costumes), error)) return false;
    if (survey_whole()) return true;
    costumes_.clear();
    return fail(error, "the survey handed over is not whole");
}

bool Document::adopt_survey_part(std::vector<CostumeSurvey> part, Error &error) {
    survey_run_.reset();
    const size_t first = costumes_.size();
    // first is the number of costumes taken so far; min keeps the subtraction from wrapping when
    // first exceeds the count. For example, count 10 and first 6 allow a part of at most 4.
    if (part.size() > size_t(costume_count()) - std::min(first, size_t(costume_count()))) {
        return fail(error, "the survey handed over is not one of this file");
    }
    for (size_t k = 0; k < part.size(); ++k) {
        const CostumeEntry &entry = file_.index.entries[first + k];
        // Each entry must match the index entry it lands on. Nothing is appended until all match,
        // so a refusal leaves the costumes taken so far untouched.
        if (part[k].number != int(first + k) || part[k].room != entry.room ||
            part[k].palette_kind != entry.palette_kind) {
            return fail(error, "the survey handed over is not one of this file");
        }
    }
    costumes_.insert(costumes_.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    return true;
}

bool Document::count_selected(const CostumeRanges &ranges, long &count, Error &error) const {
    std::vector<bool> selected;
    if (!select_costumes(ranges, costume_count(), selected, error)) return false;
    count = 0;
    for (bool s : selected) count += s ? 1 : 0;
    return true;
}

const Costume *Document::decode(int n, Error &error) {
    if (n < 0 || n >= costume_count()) {
        fail(error, "no such costume");
        return nullptr;
    }
    // A costume the survey found unreadable fails with the survey's own reason, without decoding;
    // a costume past the surveyed ones is decoded anyway.
    if (size_t(n) < costumes_.size() && !costumes_[size_t(n)].readable) {
        fail(error, costumes_[size_t(n)].error);
        return nullptr;
    }
    if (decoded_number_ == n) return &decoded_;
    // decode_block writes into decoded_ in place, so the cache is marked empty first. A failed or
    // disagreeing decode then leaves no number pointing at the damaged pixels.
    decoded_number_ = -1;
    if (!decode_block(file_.index.entries[size_t(n)].costume_block, decoded_, error)) return nullptr;
    // A survey taken over from elsewhere (adopt_survey) places the
    // pixels only where it agrees with the block as decoded here.
    if (size_t(n) < costumes_.size() && !survey_agrees(costumes_[size_t(n)], decoded_)) {
        fail(error, kSurveyDisagrees);
        return nullptr;
    }
    decoded_number_ = n;
    return &decoded_;
}

bool Document::decode_block(BlockLocation block, Costume &costume, Error &error) const {
    return decode_costume_indices(file_.view(), block, costume, error, limits_.pixel_cap);
}

bool Document::find_file(int n, OutputKind kind, int table, int slot, const ExportOptions &options,
                         PlannedFile &found) const {
    // Only a surveyed costume has planned files.
    if (n < 0 || size_t(n) >= costumes_.size()) return false;
    const CostumeSurvey &s = costumes_[size_t(n)];
    for (PlannedFile &file : costume_files(s, options, limits_)) {
        if (file.kind != kind) continue;
        // An Image matches by its entry's table and slot and an Animation by its sheet table; any
        // other kind matches on kind alone, so the first planned file of that kind is taken.
        const bool match = kind == OutputKind::Image
                               ? s.images[size_t(file.item)].table == table && s.images[size_t(file.item)].slot == slot
                           : kind == OutputKind::Animation ? s.sheet.tables[size_t(file.item)] == table
                                                           : true;
        if (match) {
            found = std::move(file);
            return true;
        }
    }
    return false;
}

bool Document::plans_file(int n, OutputKind kind, int table, int slot, const ExportOptions &options) const {
    PlannedFile found;
    return find_file(n, kind, table, slot, options, found);
}

bool Document::costume_file(int n, OutputKind kind, int table, int slot, const ExportOptions &options,
                            std::string &name, std::vector<uint8_t> &bytes, Error &error) {
    // Decoding comes first, so an unreadable or disagreeing costume fails with decode's reason
    // before the planned file is looked up.
    const Costume *costume = decode(n, error);
    if (!costume) return false;
    PlannedFile file;
    if (!find_file(n, kind, table, slot, options, file)) {
        return fail(error, kind == OutputKind::Image       ? "no such image"
                           : kind == OutputKind::Animation ? "the table has no images"
                                                           : "the costume has no sheet");
    }
    if (!encode_costume_file(costumes_[size_t(n)], *costume, file, options, limits_.png_level, bytes, error)) {
        return false;
    }
    name = file.name;
    return true;
}

bool Document::thumbnail(uint32_t size, std::vector<uint8_t> &png, Error &error) {
    if (costume_count() == 0) return fail(error, ErrorCode::NoCostumes);
    // This replaces any survey the document held with one of every costume.
    if (!survey({}, error)) return false;
    for (const CostumeSurvey &s : costumes_) {
        if (!s.readable || s.images.empty()) continue;
        const Costume *costume = decode(s.number, error);
        if (!costume) continue;  // a costume the survey read but cannot be decoded: the next one
        const ImageEntry &first = s.images.front();
        // The first image entry's table and slot pick the slot to draw, with
        // kDefaultTransparentIndex as its transparent index.
        const IndexedImage image = slot_image(s, costume->tables[first.table].slots[size_t(first.slot)],
                                              kDefaultTransparentIndex);
        std::vector<uint8_t> pixels;
        // pixels stays alive until the encode, as scaled is made with it.
        const IndexedImage scaled = scaled_image(image, fit_within(image.width, image.height, size), pixels);
        return encode_indexed_png(scaled, png, error, limits_.png_level);
    }
    return fail(error, ErrorCode::NoCostumeWithImages);
}

bool Document::check_source(const ImportOptions &options, ImportResult &result,
                            std::vector<std::string> &refusals) const {
    if (options.source.identified) {
        // Only an identified source can be compared; an empty refusal means it is this file.
        // options.other_file lets a different file through.
        if (const std::string refusal = other_file_refusal(options.source, name_, identity());
            !refusal.empty() && !options.other_file) {
            // On refusal the result holds nothing but the refused flag.
            result = ImportResult{};
            result.other_file_refused = true;
            refusals.push_back(refusal);
            return false;
        }
    }
    // The warning is taken whether or not the source is identified; unchecked_source_warning
    // decides when it is empty.
    if (std::string warning = unchecked_source_warning(options.source, name_); !warning.empty()) {
        result.warnings.push_back(std::move(warning));
    }
    return true;
}

bool Document::import(const std::vector<ImageSubmission> &images, const ImageOffsets &offsets,
                      const ImportOptions &options, ImportResult &result, std::vector<std::string> &refusals) const {
    ImportResult source;
    // The source check fills a result of its own; when it refuses, that result is handed back as
    // is.
    if (!check_source(options, source, refusals)) {
        result = std::move(source);
        return false;
    }
    // A folder of another file lists that file's colours, which say
    // nothing of this file's: its palette entries are taken, its RGB not
    // held to them.
    ImportOptions own = options;
    // The colour check is dropped only for an identified source whose identity differs from the
    // one taken from this file's bytes; an unidentified source is still checked.
    own.check_color_map = !(options.source.identified && !(options.source.identity == file_identity(file_)));
    if (!import_images(file_, images, offsets, own, result, refusals, limits_)) return false;
    result.warnings = std::move(source.warnings);
    return true;
}

bool Document::keep_changes_from(const Document &original, Error &error) {
    // The survey in costumes_ is what gets trimmed to the changed images, so this needs a survey
    // of this document first.
    return keep_changed_images(original.file(), file_, costumes_, ChangeFiles{original.name(), name_}, error,
                               limits_.pixel_cap);
}

bool Document::keep_changes_begin(const Document &original, ChangedImagesRun &run, ChangeFiles names, Error &error) {
    // The two names are always this document's and original's, whatever the caller put in names.
    names.original = original.name();
    names.edited = name_;
    return run.begin(original.file(), file_, costumes_, std::move(names), error, limits_.pixel_cap);
}

std::string Document::listing_text() const { return ::listing_text(costumes_); }
Json Document::listing_json() const { return ::listing_json(costumes_, name_); }
bool Document::all_readable() const { return ::all_readable(costumes_); }

// costumes_, options_ and source_ are declared before run_ and so are built first; run_ is made
// from them, so that order of members must be kept. The survey is copied here, so the run marks
// its own copy.
DocumentExport::DocumentExport(const Document &document, const ExportOptions &options, std::string folder,
                               OutputWriter &out, ExportLog &log, const Document *original)
    : costumes_(document.costumes()),
      options_(options),
      source_{document.file(), document.name(), std::move(folder), original ? &original->file() : nullptr,
              original ? original->name() : std::string()},
      run_(costumes_, source_, options_, out, log, document.limits()) {}

Json DocumentExport::outcome(int n) const {
    // A negative n is taken as costume 0.
    const CostumeOutcome o = run_.outcome(size_t(std::max(n, 0)));
    const CostumeResult &r = o.result;
    Json animations = Json::array();
    // Each animation goes out as a [table, file] pair, which take_outcome reads back.
    for (const auto &[table, file] : r.animations) animations.push_back(Json::array({table, file}));
    return Json{{"failed", r.failed},
                {"exported", r.exported},
                {"error", r.error},
                {"sheet_written", r.sheet_written},
                {"write_failed", r.write_failed},
                {"animations", animations},
                {"images", r.image_files},
                {"image_space", Json::array({o.image_bytes_used, o.image_bytes_capacity, o.space_measured})}};
}

bool DocumentExport::take_outcome(const Json &j, Error &error) {
    // The outcome comes from the page's own worker over the same survey;
    // its shape is checked all the same, and take() checks that it fits.
    CostumeOutcome o;
    CostumeResult &r = o.result;
    // is() tests that the key is present and of the type named by the member-function pointer.
    const auto is = [&](const char *key, bool (Json::*type)() const) { return j.contains(key) && (j[key].*type)(); };
    // image_space must hold exactly three values: two unsigned numbers and a flag, in outcome()'s
    // order.
    if (!j.is_object() || !is("failed", &Json::is_boolean) || !is("exported", &Json::is_boolean) ||
        !is("error", &Json::is_string) || !is("sheet_written", &Json::is_boolean) ||
        !is("write_failed", &Json::is_boolean) || !is("animations", &Json::is_array) ||
        !is("images", &Json::is_array) || !is("image_space", &Json::is_array) || j["image_space"].size() != 3 ||
        !j["image_space"][0].is_number_unsigned() || !j["image_space"][1].is_number_unsigned() ||
        !j["image_space"][2].is_boolean()) {
        return fail(error, "a worker's outcome of a costume is damaged");
    }
    r.failed = j["failed"].get<bool>();
    r.exported = j["exported"].get<bool>();
    r.error = j["error"].get<std::string>();
    r.sheet_written = j["sheet_written"].get<bool>();
    r.write_failed = j["write_failed"].get<bool>();
    // Each element is checked as it is read; a damaged one returns at once, and the run never sees
    // the part-built outcome.
    for (const Json &a : j["animations"]) {
        if (!a.is_array() || a.size() != 2 || !a[0].is_number_integer() || !a[1].is_string()) {
            return fail(error, "a worker's outcome of a costume is damaged");
        }
        r.animations.emplace_back(a[0].get<int>(), a[1].get<std::string>());
    }
    for (const Json &file : j["images"]) {
        if (!file.is_string()) return fail(error, "a worker's outcome of a costume is damaged");
        r.image_files.push_back(file.get<std::string>());
    }
    o.image_bytes_used = j["image_space"][0].get<size_t>();
    o.image_bytes_capacity = j["image_space"][1].get<size_t>();
    o.space_measured = j["image_space"][2].get<bool>();
    // fail() runs only when take() refuses the outcome, and its message names the costume the run
    // expected next.
    return run_.take(std::move(o)) || fail(error, "a worker's outcome is not one of costume " +
                                                      std::to_string(run_.next_costume()));
}

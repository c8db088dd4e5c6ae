// The web page's window onto the core: the functions its script calls.
//
// The page hands over a LEC file's bytes, reads the survey of its costumes
// and the decoded images, and asks for files: every image, sheet, animation
// and run is made here by the exporter's own code (survey, compose, the PNG
// and GIF writers, the sheet data, index.json and the catalogue), so the
// page shows and saves what vestrel-export writes, byte for byte.
//
// Texts cross as UTF-8 C strings that stay valid until the next call that
// returns one; bytes as a pointer and a size into the module's memory, valid
// until the next call. Every function that can fail returns 0 after a
// failure, which vw_error then gives with its code and message.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/defaults.h"
#include "core/error.h"
#include "core/file_names.h"
#include "core/paths.h"
#include "core/whole_file.h"
#include "document/document.h"
#include "document/edits.h"
#include "encoders/json_text.h"
#include "export/compose.h"
#include "export/listing.h"
#include "lec/file_identity.h"
#include "page_state.h"
#include "save_all.h"
#include "survey_transfer.h"

namespace {

// The file the page has open, under the name the page gave it (for
// index.json and the catalogue): its bytes and index, the survey of every
// costume, and the one costume decoded for the viewer. Opening another
// file replaces all of it at once.
Document page_file;

// The images replaced in the open file (document/edits.h): each
// replacement imports only its costume anew, and the page shows the file
// as edited. Opening another file starts them afresh.
Edits page_edits{page_file};

// The file the page shows: the open file as edited.
Document &shown_file() { return page_edits.document_to_decode(); }

Error last_error;             // the last failure, for vw_error
std::string text;             // the last text handed out
std::vector<uint8_t> bytes;   // the last bytes handed out
std::string bytes_name;       // their file name

// Costume n decoded for the viewer (kept until another is), or null
// after a failure.
const Costume *decoded(int n) { return shown_file().decode(n, last_error); }

// The survey of costume n, which decoded(n) has checked.
const CostumeSurvey &survey_of(int n) { return shown_file().costumes()[size_t(n)]; }

// The decoded slot (table, slot) of costume n, or null after a failure.
const ImageSlot *decoded_slot(int n, int table, int slot) {
    const Costume *shown = decoded(n);
    if (!shown) return nullptr;
    const Costume &costume = *shown;
    if (table < 0 || table >= kTableCount || slot < 0 || slot >= costume.tables[table].image_count ||
        !costume.tables[table].slots[slot].valid) {
        fail(last_error, "no such image");
        return nullptr;
    }
    return &costume.tables[table].slots[slot];
}

int hand_out(const std::string &name, std::vector<uint8_t> &&data) {
    bytes = std::move(data);
    bytes_name = name;
    return 1;
}

const char *hand_out(std::string &&t) {
    text = std::move(t);
    return text.c_str();
}

// A transparent entry of the page: one of the range, or none.
int page_transparent(int transparent) {
    return kTransparentIndex.holds(transparent) ? transparent : kNoTransparentIndex;
}

// The page's settings as the exporter's options: -t and --fps, PNG files.
// The page's controls offer the settings' ranges (page_facts.cpp); a
// value from elsewhere falls back as the command line's would not start.
ExportOptions page_options(int transparent, int fps) {
    ExportOptions options;
    options.transparent = page_transparent(transparent);
    options.fps = kFramesPerSecond.or_default(fps);
    return options;
}

// The files of a run go to the page, which puts them in one zip archive
// (an archive starts empty: nothing is in the way).
class PageWriter : public OutputWriter {
public:
    bool exists(const std::string &) const override { return false; }
    bool prepare(Error &) override { return true; }
    bool write(const std::string &name, const std::vector<uint8_t> &data, Error &error) override;
    std::string where(const std::string &name) const override { return name; }
};

// A run's failures, kept for the page to show (vw_run_failures).
class PageLog : public ExportLog {
public:
    void failure(int costume, const std::string &message) override {
        failures.push_back(Json{{"costume", costume}, {"message", message}});
    }
    void summary(const std::string &) override {}
    Json failures = Json::array();
};

// Hands out costume n's file of that kind, or fails.
int save_file(int n, OutputKind kind, int table, int slot, const ExportOptions &options) {
    std::string name;
    std::vector<uint8_t> data;
    if (!shown_file().costume_file(n, kind, table, slot, options, name, data, last_error)) return 0;
    return hand_out(name, std::move(data));
}

// The options of an export that writes every kind of file of a costume.
ExportOptions every_file(int transparent, int fps) {
    ExportOptions options = page_options(transparent, fps);
    options.sheet = options.gif = true;
    return options;
}

}  // namespace

// Module.onRunFile(name, bytes) takes a copy of one file of a run: true
// when it did.
EM_JS(int, page_take_file, (const char *name, const uint8_t *data, size_t size), {
    try {
        return Module.onRunFile(UTF8ToString(name), HEAPU8.slice(data, data + size)) ? 1 : 0;
    } catch (e) {
        return 0;
    }
});

bool PageWriter::write(const std::string &name, const std::vector<uint8_t> &data, Error &error) {
    return page_take_file(name.c_str(), data.data(), data.size()) ||
           fail(error, cannot_write(where(name), "the page could not take the file"));
}

namespace {

struct Run {
    PageWriter out;
    PageLog log;
    std::unique_ptr<DocumentExport> run;
};
std::unique_ptr<Run> page_run;
Json run_failures = Json::array();  // of the last run

// The failure as the page shows it: its code's name and its message.
std::string error_json(const Error &error) {
    return Json{{"code", error_code_name(error.code)}, {"message", error.explained()}}.dump();
}

}  // namespace

Document &open_document() { return shown_file(); }
const Document &open_original() { return page_file; }
Error &module_error() { return last_error; }
int hand_out_bytes(const std::string &name, std::vector<uint8_t> &&data) { return hand_out(name, std::move(data)); }
const char *hand_out_text(std::string &&t) { return hand_out(std::move(t)); }
int transparent_setting(int transparent) { return page_transparent(transparent); }

std::vector<uint8_t> rgba_pixels(const CostumeSurvey &costume, const ImageSlot &image, int transparent) {
    const IndexedImage indexed = slot_image(costume, image, transparent);
    std::vector<uint8_t> rgba;
    rgba.reserve(size_t(image.width) * image.height * 4);
    for (const uint8_t *row : indexed.rows) {
        for (uint32_t x = 0; x < indexed.width; ++x) {
            const uint8_t i = row[x];
            const RgbColor c = i < indexed.palette.size() ? indexed.palette[i] : RgbColor{0, 0, 0};
            rgba.insert(rgba.end(), {c.r, c.g, c.b, i < indexed.alpha.size() ? indexed.alpha[i] : uint8_t(255)});
        }
    }
    return rgba;
}

Edits &open_edits() { return page_edits; }

void open_file_changed() {
    page_run.reset();
    drop_comparison();
}

extern "C" {

// A buffer of size bytes for a file's contents (at least one byte, so that
// an empty file reaches the loader, which names it), or null.
EMSCRIPTEN_KEEPALIVE uint8_t *vw_alloc(double size) {
    if (!(size >= 0) || size > double(SIZE_MAX) - 1) return nullptr;
    return static_cast<uint8_t *>(std::malloc(size_t(size) + 1));
}

EMSCRIPTEN_KEEPALIVE void vw_free(uint8_t *data) { std::free(data); }

// The failure of what the page met before the loader: no memory for the
// file, a file the browser could not read; the loader's own words. The
// browser's reason (its error's message, null or empty when it gave none)
// follows as the system's does on the desktop: "Cannot open LEC file: ...".
EMSCRIPTEN_KEEPALIVE const char *vw_no_memory() {
    fail(last_error, ErrorCode::NoMemory);
    return hand_out(error_json(last_error));
}
EMSCRIPTEN_KEEPALIVE const char *vw_unreadable(const char *reason) {
    std::string said = reason ? reason : "";
    // A sentence of the browser's loses its full stop: the page's message
    // goes on after it.
    if (!said.empty() && said.back() == '.') said.pop_back();
    fail(last_error, ErrorCode::CannotOpen, said);
    return hand_out(error_json(last_error));
}

// The last failure, as {"code": "NotLec", "message": "This is not a valid
// LEC file"}: the code one of the core's (Other for the page's own), the
// message without its line feed.
EMSCRIPTEN_KEEPALIVE const char *vw_error() { return hand_out(error_json(last_error)); }

// --- Opening a file without holding the page, in steps. The file
// (vw_alloc's bytes, which the loader takes over, also when it fails) is
// unmasked and indexed at once, then surveyed a costume at a time between
// which its caller may post its progress or stop. The new file is opened
// beside the one open and takes its place only at vw_open_finish: until
// then the file shown stays open and usable, and a file the loader refuses
// leaves it so. ---

// The file being opened in steps.
Document opening;

// Loads the file, named name as the page shows it, and begins its survey:
// the number of costumes to survey, or -1 after a failure (vw_error says
// why; nothing is left opening).
EMSCRIPTEN_KEEPALIVE double vw_open_begin(uint8_t *data, double size, const char *name) {
    last_error = Error{};
    opening = Document{};
    if (!opening.adopt(ByteBuffer(data), size_t(size), name, last_error) || !opening.survey_begin({}, last_error)) {
        opening = Document{};
        return -1;
    }
    return opening.costume_count();
}

// Surveys costumes of the file being opened for about budget_ms
// milliseconds (one at least): the number surveyed so far, or -1 once
// all are.
EMSCRIPTEN_KEEPALIVE int vw_open_step(double budget_ms) {
    const double until = emscripten_get_now() + budget_ms;
    while (opening.survey_next()) {
        if (emscripten_get_now() >= until) return opening.surveyed();
    }
    return -1;
}

// Once surveyed, the file being opened's costumes first to first + count
// - 1 (those of them in the file), as vw_listing's "costumes" lists them:
// a large file's listing is handed out a part at a time.
EMSCRIPTEN_KEEPALIVE const char *vw_opening_costumes(int first, int count) {
    Json part = Json::array();
    const std::vector<CostumeSurvey> &costumes = opening.costumes();
    for (long n = std::max(first, 0); n < std::min(long(first) + count, long(costumes.size())); ++n) {
        part.push_back(costume_listing_json(costumes[size_t(n)]));
    }
    return hand_out(part.dump());
}

// Its totals, as vw_listing's "total".
EMSCRIPTEN_KEEPALIVE const char *vw_opening_total() { return hand_out(listing_total_json(opening.costumes()).dump()); }

// The file surveyed takes the place of the one open, its replaced images
// and its run dropped: 0 (vw_error), the file dropped, when its survey is
// not whole.
EMSCRIPTEN_KEEPALIVE int vw_open_finish() {
    if (!opening.survey_whole()) {
        opening = Document{};
        return fail(last_error, "the survey handed over is not whole");
    }
    page_run.reset();
    drop_comparison();
    page_file = std::move(opening);
    page_edits = Edits(page_file);
    opening = Document{};
    return 1;
}

// Cancel: the file being opened is dropped; the one open stays.
EMSCRIPTEN_KEEPALIVE void vw_open_cancel() { opening = Document{}; }

// --- Opening a large file with the survey in a worker: the worker, with
// a module of its own, opens the file in steps as above and hands its
// survey over in parts (vw_opening_survey); the page's module loads the
// same bytes (vw_open_load) and takes those parts over
// (vw_open_take_survey) instead of surveying again, listing each part as
// it comes, then finishes as above. ---

// Costumes first to first + count - 1 of the survey of the file being
// opened, once vw_open_step has been through it, packed for another
// module (vw_bytes).
EMSCRIPTEN_KEEPALIVE int vw_opening_survey(int first, int count) {
    return hand_out("", pack_survey(opening.costumes(), size_t(std::max(first, 0)), size_t(std::max(count, 0))));
}

// The SHA-256 of the file being opened, as its identity gives it (64
// hexadecimal digits): taken by the worker, which reads the whole file
// anyway, so that the page's module never hashes it (vw_open_identity).
EMSCRIPTEN_KEEPALIVE const char *vw_opening_sha256() { return hand_out(file_identity(opening.file()).sha256); }

// The file being opened is the one whose SHA-256 the worker gave (from
// vw_opening_sha256 of the same file): its check of a folder's source
// then reads nothing. 0 when it cannot be (vw_error), the file then
// dropped.
EMSCRIPTEN_KEEPALIVE int vw_open_identity(const char *sha256) {
    if (!opening.know_identity(FileIdentity{opening.file().size, sha256 ? sha256 : ""})) {
        opening = Document{};
        return fail(last_error, "the file's SHA-256 handed over is not one");
    }
    return 1;
}

// As vw_open_begin, without starting a survey: the number of costumes, or
// -1 after a failure (vw_error says why; nothing is left opening).
EMSCRIPTEN_KEEPALIVE double vw_open_load(uint8_t *data, double size, const char *name) {
    last_error = Error{};
    opening = Document{};
    if (!opening.adopt(ByteBuffer(data), size_t(size), name, last_error)) {
        opening = Document{};
        return -1;
    }
    return opening.costume_count();
}

// Takes over the next part of the survey of the file being opened, packed
// in size bytes at data (from vw_alloc; taken over, also when refused).
// It is trusted to be what a module of this very page made of these very
// bytes (the page's worker, given the same File), so that nothing is
// surveyed twice; it is not trusted with memory: its bytes are checked as
// they are read, and each costume's images against the costume as it is
// decoded (survey_transfer.h, Document::adopt_survey_part). 0 when
// refused (vw_error), the file dropped.
EMSCRIPTEN_KEEPALIVE int vw_open_take_survey(uint8_t *data, double size) {
    ByteBuffer packed(data);
    std::vector<CostumeSurvey> part;
    if (!unpack_survey_part(packed.get(), size_t(size), opening.file().index, opening.costumes().size(), part,
                            last_error) ||
        !opening.adopt_survey_part(std::move(part), last_error)) {
        opening = Document{};
        return 0;
    }
    return 1;
}

// The survey of the open file, packed whole as vw_opening_survey packs a
// part, for the workers of Save all (vw_bytes).
EMSCRIPTEN_KEEPALIVE int vw_survey() { return hand_out("", pack_survey(shown_file().costumes())); }

// Every costume of the open file, as --list --json describes it.
EMSCRIPTEN_KEEPALIVE const char *vw_listing() {
    return hand_out(json_text(shown_file().listing_json()));
}

// Costume n decoded, for the viewer: its colours, its cell (where its
// images line up on the reference point) and, for every table with images,
// the table's last slot and its valid slots with their offsets and sizes.
EMSCRIPTEN_KEEPALIVE const char *vw_costume(int n) {
    const Costume *shown = decoded(n);
    if (!shown) return nullptr;
    const CostumeSurvey &s = survey_of(n);
    const Costume &costume = *shown;
    Json swatches = Json::array();
    for (int c = 0; c < s.colors; ++c) swatches.push_back(Json::array({s.rgb[c].r, s.rgb[c].g, s.rgb[c].b}));
    Json tables = Json::array();
    for (int table : s.sheet.tables) {
        Json slots = Json::array();
        for (const ImageEntry &e : s.images) {
            if (e.table == table) slots.push_back(Json{{"slot", e.slot}, {"x", e.x}, {"y", e.y}, {"width", e.width},
                                                       {"height", e.height}});
        }
        tables.push_back(Json{{"table", table}, {"last", costume.tables[table].image_count - 1}, {"slots", slots}});
    }
    const Json c{{"number", s.number},
                 {"layout", costume_mode_name(s.mode)},
                 {"colors", s.colors},
                 {"swatches", swatches},
                 {"cell", Json{{"width", s.sheet.cell_width}, {"height", s.sheet.cell_height},
                               {"origin_x", s.sheet.origin_x}, {"origin_y", s.sheet.origin_y}}},
                 {"tables", tables}};
    return hand_out(c.dump());
}

// The slot's pixels as RGBA for a canvas, 4 x width x height bytes (from
// vw_bytes): the costume's colours as its PNG file has them, the
// transparent colour-map index (-1 none) clear, pixels no run reached black.
EMSCRIPTEN_KEEPALIVE int vw_pixels(int n, int table, int slot, int transparent) {
    const ImageSlot *image = decoded_slot(n, table, slot);
    if (!image) return 0;
    return hand_out("", rgba_pixels(survey_of(n), *image, page_transparent(transparent)));
}

// --- Single files, as vestrel-export names and writes them: the
// document's, with the page's settings. ---

// The slot's PNG file.
EMSCRIPTEN_KEEPALIVE int vw_save_image(int n, int table, int slot, int transparent) {
    return save_file(n, OutputKind::Image, table, slot, every_file(transparent, kFramesPerSecond.fallback));
}

// The table's animated GIF.
EMSCRIPTEN_KEEPALIVE int vw_save_animation(int n, int table, int transparent, int fps) {
    return save_file(n, OutputKind::Animation, table, 0, every_file(transparent, fps));
}

// True when vestrel-export --sheet writes costume n's sheet: it has images
// and its sheet is not too large.
EMSCRIPTEN_KEEPALIVE int vw_has_sheet(int n) {
    return shown_file().plans_file(n, OutputKind::Sheet, 0, 0, every_file(kNoTransparentIndex, kFramesPerSecond.fallback));
}

// The costume's sheet, PNG.
EMSCRIPTEN_KEEPALIVE int vw_save_sheet(int n, int transparent) {
    return save_file(n, OutputKind::Sheet, 0, 0, every_file(transparent, kFramesPerSecond.fallback));
}

// The sheet's data, JSON Hash.
EMSCRIPTEN_KEEPALIVE int vw_save_sheet_data(int n, int fps) {
    return save_file(n, OutputKind::SheetData, 0, 0, every_file(kNoTransparentIndex, fps));
}

EMSCRIPTEN_KEEPALIVE const uint8_t *vw_bytes() { return bytes.data(); }
EMSCRIPTEN_KEEPALIVE double vw_bytes_size() { return double(bytes.size()); }
EMSCRIPTEN_KEEPALIVE const char *vw_bytes_name() { return bytes_name.c_str(); }
EMSCRIPTEN_KEEPALIVE void vw_drop_bytes() { std::vector<uint8_t>().swap(bytes); }

// --- Save all: `vestrel-export FILE --sheet --gif --html` into the page. ---

// Starts the run with the page's settings; its files go to
// Module.onRunFile. Of several workers' runs (shares of them, one in each
// worker), this one exports costumes share, share + shares, ... Returns
// the number of costumes of the file, or -1 when it cannot begin
// (vw_run_failures says why).
EMSCRIPTEN_KEEPALIVE int vw_run_start(int transparent, int fps, int share, int shares) {
    page_run = std::make_unique<Run>();
    Run &r = *page_run;
    ExportOptions options = page_options(transparent, fps);
    options.sheet = options.gif = options.html = true;
    options.quiet = true;
    r.run = std::make_unique<DocumentExport>(shown_file(), options, ".", r.out, r.log);
    r.run->keep_share(share, shares);
    if (!r.run->start()) {
        run_failures = std::move(r.log.failures);
        page_run.reset();
        return -1;
    }
    return r.run->costume_count();
}

// The next costume of the run; 0 when the run has been through them all.
EMSCRIPTEN_KEEPALIVE int vw_run_next() {
    if (!page_run || page_run->run->done()) return 0;
    page_run->run->next();
    return 1;
}

// The costume vw_run_next (or vw_run_take) goes to next, -1 when the run
// has been through them all.
EMSCRIPTEN_KEEPALIVE int vw_run_next_costume() { return page_run ? page_run->run->next_costume() : -1; }

// What the run left of costume n, for the worker that finishes a shared
// run (DocumentExport::outcome).
EMSCRIPTEN_KEEPALIVE const char *vw_run_outcome(int n) {
    return hand_out(page_run ? page_run->run->outcome(n).dump() : std::string("{}"));
}

// The failures told since the last call, as vw_run_failures gives them,
// and forgotten: each costume's, sent with its files.
EMSCRIPTEN_KEEPALIVE const char *vw_run_new_failures() {
    if (!page_run) return hand_out("[]");
    Json told = std::move(page_run->log.failures);
    page_run->log.failures = Json::array();
    return hand_out(told.dump());
}

// Takes the next costume's outcome (vw_run_outcome of the worker that
// exported it, as JSON text) in place of exporting it here: 0 when it is
// not one of that costume (vw_error).
EMSCRIPTEN_KEEPALIVE int vw_run_take(const char *outcome) {
    if (!page_run) return fail(last_error, "no run");
    const Json parsed = Json::parse(outcome, nullptr, false);
    return page_run->run->take_outcome(parsed, last_error);
}

// Takes every costume's outcome at once (vw_save_all_outcomes, the
// merge of all the workers' parts) in place of exporting them here: 0
// when one is not of its costume (vw_error).
EMSCRIPTEN_KEEPALIVE int vw_run_take_all(const char *outcomes) {
    if (!page_run) return fail(last_error, "no run");
    return take_outcomes(*page_run->run, outcomes, last_error);
}

// The run's last files (index.json, index.html); its status, 0 when
// everything was written.
EMSCRIPTEN_KEEPALIVE int vw_run_finish() {
    if (!page_run) return 1;
    const int status = page_run->run->finish();
    run_failures = std::move(page_run->log.failures);
    page_run.reset();
    return status;
}

// The failures of the last run, as [{"costume": 3, "message": "..."}]
// (costume -1 for the run's own).
EMSCRIPTEN_KEEPALIVE const char *vw_run_failures() { return hand_out(run_failures.dump()); }

// The same, one a line, as the page shows them.
EMSCRIPTEN_KEEPALIVE const char *vw_run_failure_lines() { return hand_out(run_failure_lines(run_failures)); }

// --- Replacing images: the importer on the open file. ---

// Puts the PNG image of size bytes at data (from vw_alloc; taken over)
// into slot (table, slot) of costume n, with the other images replaced so
// far, fully transparent pixels taking colour-map entry transparent (-1
// none): only that costume is imported anew (vw_changed_costumes). 0 when
// it is refused: vw_error gives the refusals, one a line, counted against
// the file as edited so far, and the file shown stays as it was.
EMSCRIPTEN_KEEPALIVE int vw_replace_image(int n, int table, int slot, uint8_t *data, double size,
                                           int transparent) {
    last_error = Error{};
    ByteBuffer png(data);
    if (n < 0 || n >= page_file.costume_count()) return fail(last_error, "no such costume");
    ImportOptions options;
    options.transparent = page_transparent(transparent);
    ImageSubmission image{image_file_name(n, table, slot, "png"), n, table, slot,
                          std::vector<uint8_t>(png.get(), png.get() + size_t(size))};
    png.reset();
    if (!page_edits.replace(std::move(image), options, last_error)) return 0;
    page_run.reset();
    drop_comparison();
    return 1;
}

// Makes the working copy that the first replacement writes into (the
// file's bytes and survey, Edits::prepare) for about budget_ms
// milliseconds: 1 once made, 0 while not yet, -1 when there is no memory
// for it (vw_error). The page calls it between its frames before it
// replaces an image or applies changes, so that the copy of a large file
// never holds the page.
EMSCRIPTEN_KEEPALIVE int vw_edits_prepare(double budget_ms) {
    constexpr size_t kPart = size_t(4) << 20;  // bytes a step
    const double until = emscripten_get_now() + budget_ms;
    for (;;) {
        bool made = false;
        if (!page_edits.prepare(kPart, made, last_error)) return -1;
        if (made) return 1;
        if (emscripten_get_now() >= until) return 0;
    }
}

// Takes the last replacement (or the last changes applied) back: 0 when
// there is none.
EMSCRIPTEN_KEEPALIVE int vw_undo_replacement() {
    if (!page_edits.undo()) return fail(last_error, "no replacement to undo");
    page_run.reset();
    drop_comparison();
    return 1;
}

// The replacements that can be undone, one at a time.
EMSCRIPTEN_KEEPALIVE int vw_undo_steps() { return page_edits.steps(); }

// The images replaced, one per slot.
EMSCRIPTEN_KEEPALIVE int vw_replaced_count() { return page_edits.replaced(); }

// The costumes the last replacement, changes applied or undo changed, as
// [3, 5]: the page lists and shows those anew, and only those.
EMSCRIPTEN_KEEPALIVE const char *vw_changed_costumes() { return hand_out(Json(page_edits.last_costumes()).dump()); }

// Costume n of the file shown, as vw_listing's "costumes" lists it.
EMSCRIPTEN_KEEPALIVE const char *vw_costume_row(int n) {
    const std::vector<CostumeSurvey> &costumes = shown_file().costumes();
    if (n < 0 || size_t(n) >= costumes.size()) return hand_out("null");
    return hand_out(costume_listing_json(costumes[size_t(n)]).dump());
}

// What the replacements changed, as vestrel-import says it.
EMSCRIPTEN_KEEPALIVE const char *vw_replaced_summary() {
    return hand_out(page_edits.changed() ? import_summary(page_edits.summary()) : std::string());
}

// The new LEC file, masked, after the check of the whole file, for
// vw_bytes: named NAME-new.lec after the open file, as vestrel-import's
// example names it, never the open file's own name. 0 when no image was
// replaced or the file fails its check (vw_error).
EMSCRIPTEN_KEEPALIVE int vw_save_lec() {
    std::vector<uint8_t> file;
    if (!page_edits.save(file, last_error)) return 0;
    return hand_out(lec_folder_name(base_name(page_file.name())) + "-new.lec", std::move(file));
}

}  // extern "C"

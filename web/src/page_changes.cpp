// The page's changes: an edited file compared with the open one, the
// changes saved as vestrel-export --changes writes them, and a folder of
// changes (the files of a zip the page read) applied as vestrel-import
// applies one.
//
// The comparison, its export and the folder's import are the programs'
// own jobs (document/jobs.h: take_changes, export_changes, apply_folder);
// the page only moves bytes and shows what comes back. Texts and bytes cross as in vestrel_web.cpp.
#include <emscripten/emscripten.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/file_names.h"
#include "document/document.h"
#include "document/image_folder.h"
#include "document/jobs.h"
#include "encoders/json_text.h"
#include "import/source_check.h"
#include "lec/file_identity.h"
#include "page_state.h"
#include "save_all.h"

namespace {

// The edited file compared with the open one: its survey keeps only the
// images that differ, in the costumes that hold one. Empty when there is
// no comparison, or the open file changed since.
Document compared;

// The files of the last "Save changes", in the order the run wrote them.
std::vector<std::pair<std::string, std::vector<uint8_t>>> change_files;

// A run's files kept here, for the page to put into its zip.
class KeptFiles : public OutputWriter {
public:
    bool exists(const std::string &) const override { return false; }
    bool prepare(Error &) override { return true; }
    bool write(const std::string &name, const std::vector<uint8_t> &data, Error &) override {
        change_files.emplace_back(name, data);
        return true;
    }
    std::string where(const std::string &name) const override { return name; }
};

// A run's failures, one a line.
class KeptFailures : public ExportLog {
public:
    void failure(int costume, const std::string &message) override {
        lines += (lines.empty() ? "" : "\n") + run_failure_line(costume, message);
    }
    void summary(const std::string &) override {}
    std::string lines;
};

// The folder of changes being applied: the files of a zip, by name, as
// the page lists and reads them.
ListedFiles applying;
// What the last application of changes said and did (vw_applied).
Json applied = Json::object();

Json place_json(const ImageEntry &e) {
    return Json{{"x", e.x}, {"y", e.y}, {"width", e.width}, {"height", e.height}};
}

// The survey entry of (table, slot) of costume s, or null.
const ImageEntry *entry_of(const CostumeSurvey &s, int table, int slot) {
    for (const ImageEntry &e : s.images) {
        if (e.table == table && e.slot == slot) return &e;
    }
    return nullptr;
}

}  // namespace

void drop_comparison() {
    compared = Document{};
    change_files.clear();
}

extern "C" {

// Compares the edited file whose size bytes are at data (from vw_alloc;
// taken over), named name, with the open file, as vestrel-export --changes
// OPEN EDITED does. 0 when the edited file cannot be opened or the two are
// not a file and its edit: vw_error says why, in the program's words.
EMSCRIPTEN_KEEPALIVE int vw_compare(uint8_t *data, double size, const char *name) {
    Error &error = module_error();
    error = Error{};
    drop_comparison();
    Document edited;
    if (!edited.adopt(ByteBuffer(data), size_t(size), name, error)) return 0;
    if (JobResult r = take_changes(open_document(), edited, {}); r.stop != JobStop::None) {
        error = std::move(r.error);
        return 0;
    }
    compared = std::move(edited);
    return 1;
}

// The images that differ, costume by costume:
//   {"original": "game.lec", "edited": "game-new.lec", "folder": "game-new-changes",
//    "images": 2, "costumes": [{"number": 3, "images": [{"name": "c3_t0_i1.png",
//      "table": 0, "slot": 1, "was": {"x", "y", "width", "height"}, "now": {...}}]}]}
// "folder" names the zip of the changes and the folder in it.
EMSCRIPTEN_KEEPALIVE const char *vw_compared() {
    Json costumes = Json::array();
    int images = 0;
    if (compared.is_open()) {
        const std::vector<CostumeSurvey> &before = open_document().costumes();
        for (const CostumeSurvey &s : compared.costumes()) {
            if (!s.selected) continue;
            Json list = Json::array();
            for (const ImageEntry &e : s.images) {
                const ImageEntry *was = size_t(s.number) < before.size() ? entry_of(before[size_t(s.number)], e.table, e.slot)
                                                                          : nullptr;
                list.push_back(Json{{"name", image_file_name(s.number, e.table, e.slot, "png")},
                                    {"table", e.table},
                                    {"slot", e.slot},
                                    {"was", was ? place_json(*was) : Json(nullptr)},
                                    {"now", place_json(e)}});
                ++images;
            }
            costumes.push_back(Json{{"number", s.number}, {"images", list}});
        }
    }
    const std::string edited = compared.is_open() ? compared.name() : std::string();
    return hand_out_text(Json{{"original", open_document().name()},
                              {"edited", edited},
                              {"folder", lec_folder_name(edited) + "-changes"},
                              {"images", images},
                              {"costumes", costumes}}
                             .dump());
}

// The pixels of slot (table, slot) of costume n as vw_pixels gives them:
// side 0 in the open file, 1 in the edited one.
EMSCRIPTEN_KEEPALIVE int vw_compared_pixels(int side, int n, int table, int slot, int transparent) {
    Error &error = module_error();
    Document &document = side == 0 ? open_document() : compared;
    if (!compared.is_open() || n < 0 || n >= document.costume_count() || size_t(n) >= document.costumes().size()) {
        return fail(error, "no such image");
    }
    const Costume *costume = document.decode(n, error);
    if (!costume) return 0;
    if (table < 0 || table >= kTableCount || slot < 0 || slot >= costume->tables[table].image_count ||
        !costume->tables[table].slots[slot].valid) {
        return fail(error, "no such image");
    }
    return hand_out_bytes("", rgba_pixels(document.costumes()[size_t(n)], costume->tables[table].slots[slot],
                                          transparent_setting(transparent)));
}

// Writes the changes as vestrel-export --changes does, with the page's
// transparent entry: the number of files (vw_changes_file hands out
// each), or -1 with vw_error's reason.
EMSCRIPTEN_KEEPALIVE int vw_save_changes(int transparent) {
    Error &error = module_error();
    change_files.clear();
    if (!compared.is_open()) {
        fail(error, "the open file changed since the comparison: compare again");
        return -1;
    }
    ExportOptions options;
    options.transparent = transparent_setting(transparent);
    options.quiet = true;
    KeptFiles out;
    KeptFailures log;
    const std::string folder = lec_folder_name(compared.name()) + "-changes";
    if (export_changes(compared, open_document(), options, folder, out, log) != 0) {
        change_files.clear();
        fail(error, log.lines.empty() ? std::string("the changes could not be written") : log.lines);
        return -1;
    }
    return int(change_files.size());
}

// File k of the last vw_save_changes, for vw_bytes and vw_bytes_name.
EMSCRIPTEN_KEEPALIVE int vw_changes_file(int k) {
    if (k < 0 || size_t(k) >= change_files.size()) return fail(module_error(), "no such file");
    return hand_out_bytes(change_files[size_t(k)].first, std::vector<uint8_t>(change_files[size_t(k)].second));
}

// --- Applying a folder of changes, read from a zip by the page: its
// files listed (vw_apply_name), those the import reads handed over
// (vw_apply_file), then applied (vw_apply). ---

// Starts a new folder.
EMSCRIPTEN_KEEPALIVE void vw_apply_begin() { applying = ListedFiles{}; }

// Lists a file of the folder, of size bytes: 1 when the import reads it,
// so that the page hands its bytes over; 0 when not (another file, or
// one too large, which the import then refuses by its size).
EMSCRIPTEN_KEEPALIVE int vw_apply_name(const char *name, double size) {
    // A size past what a double holds whole is past every limit as well.
    return applying.list(name, size < 0x1p53 ? uint64_t(size) : ~uint64_t{0});
}

// The bytes of a file listed (size bytes at data, from vw_alloc; taken over).
EMSCRIPTEN_KEEPALIVE void vw_apply_file(const char *name, uint8_t *data, double size) {
    ByteBuffer bytes(data);
    applying.hand_over(name, std::vector<uint8_t>(bytes.get(), bytes.get() + size_t(size)));
}

// Applies the folder listed, named folder_name in messages, to the file
// as it was opened with the images replaced so far, as vestrel-import
// OPENED FOLDER would, fully transparent pixels taking colour-map entry
// transparent (-1 none): the folder's images must come from that file.
// The page then shows the new file. 0 when it is refused: vw_error gives
// the refusals, one a line. vw_applied tells what was said either way.
// other_file (vestrel-import --other-file): the images may come from
// another file; without it, a refusal for that is said as a sentence, and
// vw_applied's "other_file" is true.
EMSCRIPTEN_KEEPALIVE int vw_apply(const char *folder_name, int transparent, int other_file) {
    Error &error = module_error();
    error = Error{};
    ImportOptions options;
    options.transparent = transparent_setting(transparent);
    options.other_file = other_file != 0;
    FolderContents contents;
    std::vector<std::string> images, warnings;
    const bool put = apply_folder(open_edits(), folder_name, applying.names(), applying, options, contents, images,
                                  warnings, error);
    applying = ListedFiles{};
    applied = Json{{"warnings", contents.warnings}, {"images", images}};
    if (!put) {
        // The file's source is checked first: refused for it (the folder
        // read, its images put in refused), that alone is said.
        const Document &opened = open_original();
        if (contents.refusals.empty() && !options.other_file &&
            !other_file_refusal(contents.source, opened.name(), file_identity(opened.file())).empty()) {
            applied["other_file"] = true;
            error = Error{};
            fail(error, other_file_sentence(contents.source, opened.name()));
        }
        return 0;
    }
    for (const std::string &line : warnings) applied["warnings"].push_back(line);
    open_file_changed();
    return 1;
}

// What the last vw_apply said: {"warnings": [lines], "images": [the names
// of the folder's images]}.
EMSCRIPTEN_KEEPALIVE const char *vw_applied() { return hand_out_text(applied.dump()); }

}  // extern "C"

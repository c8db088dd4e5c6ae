// The document's jobs (document/jobs.h): each front end's work as one call,
// on files by path, stopping with the reason before the work when a file
// or a costume asked for cannot be had, and telling failures to the log
// the caller gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/platform.h"
#include "document/edits.h"
#include "document/jobs.h"
#include "encoders/json_text.h"
#include "kept_files.h"
#include "lec_builder.h"

namespace {

namespace fs = std::filesystem;

// Two costumes of one room; costume 1 is 5 x 4 pixels of index x + y, or
// of shade + x + y in an edited copy.
lecb::Bytes two_costumes(int shade = 0) {
    // Costume 0 is a 2 x 2 image of index 1 with an identity colour map over 16 entries and one
    // table holding slot 0; costume 1 starts as a copy of it, so only the image differs between
    // the two.
    lecb::CostumeSpec small;
    for (int c = 0; c < 16; ++c) small.color_map[size_t(c)] = uint8_t(c);
    small.images = {lecb::image_of(2, 2, 0, 0, [](int, int) { return uint8_t(1); })};
    small.tables = {{lecb::Slot::of(0)}};
    lecb::CostumeSpec large = small;
    // The shade is captured by value, so the edited file's costume 1 differs at every pixel while
    // costume 0 stays byte for byte the same; with shade 1, pixel (4, 3) is 8 instead of 7.
    large.images = {lecb::image_of(5, 4, 0, 0, [shade](int x, int y) { return uint8_t(shade + x + y); })};
    // One room with a CLUT palette holds both costumes, so they are numbered 0 and 1 and two.lec's
    // costume range is 0 to 1.
    return lecb::lec_file({lecb::Room{{lecb::clut(lecb::ramp_palette())}, {lecb::costume(small), lecb::costume(large)}}});
}

// Three costumes, the second one the survey cannot read.
lecb::Bytes with_unreadable() {
    lecb::CostumeSpec spec;
    for (int c = 0; c < 16; ++c) spec.color_map[size_t(c)] = uint8_t(c);
    // A 3 x 2 image whose pixel is its column, drawn with offsets -1 and -2.
    spec.images = {lecb::image_of(3, 2, -1, -2, [](int x, int) { return uint8_t(x); })};
    spec.tables = {{lecb::Slot::of(0)}};
    const lecb::Bytes good = lecb::costume(spec);
    // The tests rely on this copy being the one the survey refuses, so it is the costume the logs
    // and statuses report.
    const lecb::Bytes unreadable = lecb::costume(lecb::over_pixel_cap(spec));
    // The good costume is used twice around the unreadable one, giving three costumes with the
    // unreadable one at index 1.
    return lecb::lec_file(
        {lecb::Room{{lecb::clut(lecb::ramp_palette())}, {good, unreadable, good}}});
}

// A folder of its own with the test's files.
class Jobs : public testing::Test {
protected:
    void SetUp() override {
        // A random suffix keeps runs that share the temporary directory apart, though two draws
        // could still coincide.
        folder = fs::temp_directory_path() / ("vestrel-jobs-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
        // Every test starts with these three files freshly written; missing.lec and none are never
        // created, so they stay absent.
        write("two.lec", two_costumes());
        write("edited.lec", two_costumes(1));
        write("unreadable.lec", with_unreadable());
    }
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    void write(const std::string &name, const lecb::Bytes &bytes) {
        // The stream is a temporary that is flushed and closed at the end of the statement; the
        // write is not checked here.
        std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                               std::streamsize(bytes.size()));
    }
    // The jobs take paths as UTF-8 strings, so every path goes through utf8_string.
    std::string path(const std::string &name) const { return utf8_string(folder / name); }
    fs::path folder;
};

TEST_F(Jobs, AJobStopsBeforeItsWorkWithTheReason) {
    const std::string two = path("two.lec"), missing = path("missing.lec"), unreadable = path("unreadable.lec");
    // A selection of costume 5 alone, past the last costume (1) of two.lec.
    const CostumeRanges past{{5, 5}};
    const std::string not_in_file = "costume 5 is not in the file (its costumes are 0 to 1)";
    const struct {
        const char *what;
        // Every job is wrapped in one signature, so the loop can check them all alike; outputs a
        // job does not use are ignored.
        std::function<JobResult(FilesInOrder &, LogLines &)> job;
        JobStop stop;
        std::string file;
        std::string reason;
    } cases[] = {
        {"export of a file that is not there",
         [&](FilesInOrder &out, LogLines &log) { return export_file(missing, {}, "out", out, log); }, JobStop::Open, missing,
         "Cannot open LEC file"},
        {"export of a costume not in the file",
         [&](FilesInOrder &out, LogLines &log) {
             ExportOptions options;
             options.costumes = past;
             return export_file(two, options, "out", out, log);
         },
         JobStop::Selection, "", not_in_file},
        {"listing of a file that is not there",
         [&](FilesInOrder &, LogLines &log) {
             std::string text;
             Json json;
             return list_file(missing, {}, false, log, text, json);
         },
         JobStop::Open, missing, "Cannot open LEC file"},
        {"listing of a costume not in the file",
         [&](FilesInOrder &, LogLines &log) {
             std::string text;
             Json json;
             return list_file(two, past, true, log, text, json);
         },
         JobStop::Selection, "", not_in_file},
        {"changes from an original that is not there",
         [&](FilesInOrder &out, LogLines &log) { return export_changes(missing, two, {}, "out", out, log); }, JobStop::Open,
         missing, "Cannot open LEC file"},
        {"changes to an edited file that is not there",
         [&](FilesInOrder &out, LogLines &log) { return export_changes(two, missing, {}, "out", out, log); }, JobStop::Open,
         missing, "Cannot open LEC file"},
        {"changes of a costume not in the file",
         [&](FilesInOrder &out, LogLines &log) {
             ExportOptions options;
             options.costumes = past;
             return export_changes(two, path("edited.lec"), options, "out", out, log);
         },
         JobStop::Selection, "", not_in_file},
        {"changes between files of other costumes",
         [&](FilesInOrder &out, LogLines &log) { return export_changes(two, unreadable, {}, "out", out, log); },
         JobStop::Changes, "", ""},
        {"import into a file that is not there",
         [&](FilesInOrder &, LogLines &) {
             FolderContents contents;
             ImportResult result;
             return import_folder_files(missing, path("."), "sprites", {}, contents, result);
         },
         JobStop::Open, missing, "Cannot open LEC file"},
        {"import of a folder that is none",
         [&](FilesInOrder &, LogLines &) {
             FolderContents contents;
             ImportResult result;
             // The folder was never made, so the import stops on the folder before touching the
             // LEC file.
             return import_folder_files(two, path("none"), "sprites", {}, contents, result);
         },
         JobStop::Folder, "", "not a folder"},
    };
    // Each case gets its own empty writer and log, so anything found in them came from that job.
    for (const auto &c : cases) {
        FilesInOrder out;
        LogLines log;
        const JobResult r = c.job(out, log);
        EXPECT_EQ(r.stop, c.stop) << c.what;
        // Every stop gives status 1.
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.file, c.file) << c.what;
        // The reason is compared as a prefix only, so anything the explanation adds after it is
        // not checked.
        if (!c.reason.empty()) {
            EXPECT_EQ(r.error.explained().substr(0, c.reason.size()), c.reason) << c.what;
        }
        // Even cases with no expected reason must give a non-empty explanation.
        EXPECT_FALSE(r.error.explained().empty()) << c.what;
        // Stopped before the work: nothing written, nothing told.
        EXPECT_TRUE(out.written.empty()) << c.what;
        EXPECT_TRUE(log.lines.empty()) << c.what;
    }
}

// The export job is one run of the document's, with its workers: the
// unreadable costume told first, the same files whatever the workers, the
// progress counting every costume.
TEST_F(Jobs, AnExportIsTheDocumentsRunWithItsWorkers) {
    Document doc;
    Error error;
    ASSERT_TRUE(doc.open(path("unreadable.lec"), error)) << error.explained();
    // This survey is given SpaceSurvey::Skip; the run below must still report the unreadable
    // costume.
    ASSERT_TRUE(doc.survey({}, error, SpaceSurvey::Skip));
    ExportOptions options;
    // Sheets and GIFs both, so each costume writes more than one file.
    options.sheet = options.gif = true;
    FilesInOrder direct;
    LogLines direct_log;
    DocumentExport run(doc, options, "out", direct, direct_log);
    // The run is driven by hand: start, then next until done, then finish, whose 1 reflects the
    // unreadable costume.
    ASSERT_TRUE(run.start());
    while (!run.done()) run.next();
    ASSERT_EQ(run.finish(), 1);
    ASSERT_FALSE(direct_log.lines.empty());

    // One worker and two workers must give the same files and log as the direct run.
    for (int jobs : {1, 2}) {
        options.jobs = jobs;
        FilesInOrder out;
        LogLines log;
        long last = 0;
        // The progress callback keeps the last count it was given; 3 means all three costumes were
        // counted, the unreadable one included.
        const JobResult r = export_file(path("unreadable.lec"), options, "out", out, log, [&](long n) { last = n; });
        EXPECT_EQ(r.stop, JobStop::None) << jobs;
        EXPECT_EQ(r.status, 1) << jobs;
        EXPECT_EQ(last, 3) << jobs;
        ASSERT_FALSE(log.lines.empty());
        // The job's first line starts with "1: ", naming costume 1, the one the survey refused.
        EXPECT_EQ(log.lines.front().substr(0, 3), "1: ") << jobs;
        // The unreadable costume told first, then what the run tells.
        EXPECT_EQ(std::vector<std::string>(log.lines.begin() + 1, log.lines.end()), direct_log.lines) << jobs;
        // The workers write their costumes' files in any order; index.json last.
        EXPECT_EQ(out.written.size(), direct.written.size()) << jobs;
        // by_name compares the files regardless of the order they were written in, since workers
        // may finish in any order.
        EXPECT_TRUE(out.by_name() == direct.by_name()) << jobs;
        EXPECT_EQ(out.written.back().first, "index.json") << jobs;
    }
    // Each file's costumes are counted and a file that cannot be opened adds nothing: 2 + 0 + 3 =
    // 5.
    EXPECT_EQ(count_selected({path("two.lec"), path("missing.lec"), path("unreadable.lec")}, {}), 5);
    // Costume 1 exists in both files, so 1 + 1 = 2.
    EXPECT_EQ(count_selected({path("two.lec"), path("unreadable.lec")}, {{1, 1}}), 2);
    // Only unreadable.lec has a costume 2, so the count is 1.
    EXPECT_EQ(count_selected({path("two.lec"), path("unreadable.lec")}, {{2, 2}}), 1);
}

TEST_F(Jobs, AListingIsTheDocumentsInTheFormAskedFor) {
    Document doc;
    Error error;
    ASSERT_TRUE(doc.open(path("unreadable.lec"), error)) << error.explained();
    ASSERT_TRUE(doc.survey({}, error));
    for (const bool as_json : {false, true}) {
        LogLines log;
        std::string text;
        Json json;
        // The unreadable costume makes status 1 with exactly one log line, in either form.
        const JobResult r = list_file(path("unreadable.lec"), {}, as_json, log, text, json);
        EXPECT_EQ(r.status, 1) << as_json;
        EXPECT_EQ(log.lines.size(), 1u) << as_json;
        if (as_json) {
            // The JSON form fills only json and leaves text empty; the text form leaves json null.
            EXPECT_EQ(json, doc.listing_json());
            EXPECT_TRUE(text.empty());
        } else {
            EXPECT_EQ(text, doc.listing_text());
            EXPECT_TRUE(json.is_null());
        }
    }
    LogLines log;
    std::string text;
    Json json;
    // Every costume of two.lec is readable, so status is 0 and nothing is logged.
    EXPECT_EQ(list_file(path("two.lec"), {}, false, log, text, json).status, 0);
    EXPECT_TRUE(log.lines.empty());
}

// --changes writes the one image that differs and an index.json naming
// the original, alike from paths (the command line) and from documents
// (the page); the folder goes back into the original through the import
// job, changing that image alone.
TEST_F(Jobs, ChangesExportedGoBackIntoTheOriginal) {
    const fs::path changes = folder / "changes";
    // FolderWriter puts each file on disk under the changes folder, so the folder can later be
    // read back.
    FolderWriter out(utf8_string(changes));
    LogLines log;
    const JobResult r = export_changes(path("two.lec"), path("edited.lec"), {}, utf8_string(changes), out, log);
    ASSERT_EQ(r.stop, JobStop::None) << r.error.explained();
    EXPECT_EQ(r.status, 0);
    // Only costume 1 differs between the two files, so only its image is written.
    EXPECT_TRUE(fs::exists(changes / "c1_t0_i0.png"));
    EXPECT_FALSE(fs::exists(changes / "c0_t0_i0.png"));

    Document original, edited;
    Error error;
    ASSERT_TRUE(original.open(path("two.lec"), error) && edited.open(path("edited.lec"), error));
    // The document overloads work on opened documents, as the page uses them.
    ASSERT_EQ(take_changes(original, edited, {}).stop, JobStop::None);
    FilesInOrder kept;
    LogLines kept_log;
    // The document form is given edited before original and returns a bare status; its files are
    // kept in memory to compare with those written to disk.
    EXPECT_EQ(export_changes(edited, original, {}, utf8_string(changes), kept, kept_log), 0);
    // The one differing image plus index.json.
    ASSERT_EQ(kept.written.size(), 2u);
    for (const auto &[name, bytes] : kept.written) {
        std::ifstream in(changes / name, std::ios::binary);
        const std::vector<uint8_t> on_disk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Each file the document form produced must match, byte for byte, what the path form
        // wrote.
        EXPECT_TRUE(on_disk == bytes) << name;
    }

    FolderContents contents;
    ImportResult result;
    // Importing the folder into the file it was made from.
    const JobResult back = import_folder_files(path("two.lec"), utf8_string(changes), "changes", {}, contents, result);
    ASSERT_EQ(back.stop, JobStop::None) << back.error.explained();
    EXPECT_EQ(back.status, 0);
    // Only costume 1's image is reported as changed.
    EXPECT_EQ(result.changed_names, std::vector<std::string>{"c1_t0_i0.png"});
    // Into another file, refused by index.json's record of its source.
    const JobResult other =
        import_folder_files(path("edited.lec"), utf8_string(changes), "changes", {}, contents, result);
    EXPECT_EQ(other.stop, JobStop::None);
    EXPECT_EQ(other.status, 1);
    EXPECT_TRUE(result.other_file_refused);
}

// The page's "Apply changes": the folder's files as the page read them
// from a zip, put into its edits as one step.
TEST_F(Jobs, ChangesAppliedToEditsAreOneStep) {
    const fs::path changes = folder / "changes";
    FolderWriter out(utf8_string(changes));
    LogLines log;
    ASSERT_EQ(export_changes(path("two.lec"), path("edited.lec"), {}, utf8_string(changes), out, log).status, 0);
    // Stands in for a zip the page has read: files come from memory, and a name absent from the
    // map fails with a reason.
    class Listed : public FolderFiles {
    public:
        bool read(const std::string &name, uint64_t, std::vector<uint8_t> &bytes, std::string &reason) override {
            if (!files.count(name)) {
                reason = "it could not be read whole";
                return false;
            }
            bytes = files[name];
            return true;
        }
        std::map<std::string, std::vector<uint8_t>> files;
    } listed;
    std::vector<std::string> names;
    // Every file in the folder is loaded into the map, and the names are kept in directory order.
    for (const auto &entry : fs::directory_iterator(changes)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string name = utf8_string(entry.path().filename());
        listed.files[name].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        names.push_back(name);
    }

    Document original;
    Error error;
    ASSERT_TRUE(original.open(path("two.lec"), error));
    ASSERT_TRUE(original.survey({}, error));
    // Edits are made over the surveyed original.
    Edits edits(original);
    FolderContents contents;
    std::vector<std::string> images, warnings;
    ASSERT_TRUE(apply_folder(edits, "changes", names, listed, {}, contents, images, warnings, error))
        << error.explained();
    EXPECT_EQ(images, std::vector<std::string>{"c1_t0_i0.png"});
    // All replacements land as one step.
    EXPECT_EQ(edits.steps(), 1);
    EXPECT_EQ(edits.replaced(), 1);

    // A file listed but not read is refused by its name, and nothing changes.
    listed.files.erase("c1_t0_i0.png");
    Error refused;
    EXPECT_FALSE(apply_folder(edits, "changes", names, listed, {}, contents, images, warnings, refused));
    EXPECT_NE(refused.explained().find("c1_t0_i0.png"), std::string::npos) << refused.explained();
    // A refused apply leaves the step count at 1, with no partial step added.
    EXPECT_EQ(edits.steps(), 1);
}

// A sheet painted (here: costume 1's sheet of the edited file put in the
// place of the original's) goes back through the folder reader alike for
// vestrel-import and for the page's "Apply changes" of a zip.
TEST_F(Jobs, ASheetEditedGoesBackThroughTheFolderAndThePagesEdits) {
    // Both files are exported as sheets into folders of their own, so costume 1's sheet can be
    // swapped between them.
    ExportOptions options;
    options.sheet = true;
    LogLines log;
    const fs::path sprites = folder / "sprites", edited = folder / "edited";
    FolderWriter out(utf8_string(sprites)), edited_out(utf8_string(edited));
    ASSERT_EQ(export_file(path("two.lec"), options, utf8_string(sprites), out, log).status, 0);
    ASSERT_EQ(export_file(path("edited.lec"), options, utf8_string(edited), edited_out, log).status, 0);
    // Removed, then copied: MinGW's copy_file does not overwrite.
    fs::remove(sprites / "c1_sheet.png");
    fs::copy_file(edited / "c1_sheet.png", sprites / "c1_sheet.png");

    FolderContents contents;
    ImportResult result;
    const JobResult r = import_folder_files(path("two.lec"), utf8_string(sprites), "sprites", {}, contents, result);
    // On failure the first refusal is shown if there is one, otherwise the job's error.
    ASSERT_EQ(r.status, 0) << (contents.refusals.empty() ? r.error.explained() : contents.refusals[0]);
    // A sheet change is reported by sheet name together with the frame it changed.
    EXPECT_EQ(result.changed_names, std::vector<std::string>{"c1_sheet.png (frame c1_t0_i0)"});
    // The new file's costume 1 is the edited file's.
    write("new.lec", lecb::Bytes(result.file.begin(), result.file.end()));
    Document made, want;
    Error error;
    ASSERT_TRUE(made.open(path("new.lec"), error) && want.open(path("edited.lec"), error));
    const ImageSlot made_slot = made.decode(1, error)->tables[0].slots[0];
    // A slot's pixels run width times height bytes from its pixel pointer.
    const std::vector<uint8_t> made_pixels(made_slot.pixels, made_slot.pixels + made_slot.width * made_slot.height);
    const ImageSlot want_slot = want.decode(1, error)->tables[0].slots[0];
    EXPECT_EQ(made_pixels, std::vector<uint8_t>(want_slot.pixels, want_slot.pixels + want_slot.width * want_slot.height));

    class Listed : public FolderFiles {
    public:
        bool read(const std::string &name, uint64_t, std::vector<uint8_t> &bytes, std::string &) override {
            // at throws for an unknown name; every name passed below is in the map.
            bytes = files.at(name);
            return true;
        }
        std::map<std::string, std::vector<uint8_t>> files;
    } listed;
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(sprites)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string name = utf8_string(entry.path().filename());
        listed.files[name].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        names.push_back(name);
    }
    Document original;
    ASSERT_TRUE(original.open(path("two.lec"), error) && original.survey({}, error));
    Edits edits(original);
    std::vector<std::string> images, warnings;
    // Without its frame data, the sheet is refused by name, and nothing changes.
    std::vector<std::string> without = names;
    // Only the listing loses the JSON; the map still has it, so the refusal comes from the listing
    // alone.
    without.erase(std::find(without.begin(), without.end(), "c1_sheet.json"));
    Error refused;
    EXPECT_FALSE(apply_folder(edits, "sprites", without, listed, {}, contents, images, warnings, refused));
    EXPECT_NE(refused.explained().find("c1_sheet.png: its frame data c1_sheet.json is missing"), std::string::npos)
        << refused.explained();
    // No step is recorded for the refused apply.
    EXPECT_EQ(edits.steps(), 0);
    ASSERT_TRUE(apply_folder(edits, "sprites", names, listed, {}, contents, images, warnings, error))
        << error.explained();
    // The page's edits report the same changed names as the import job.
    EXPECT_EQ(edits.summary().changed_names, result.changed_names);
    std::vector<uint8_t> saved;
    ASSERT_TRUE(edits.save(saved, error)) << error.explained();
    // Saving the edits gives exactly the bytes the import job made, so both routes agree.
    EXPECT_TRUE(saved == result.file);
}

TEST_F(Jobs, AThumbnailIsTheDocuments) {
    Document doc;
    Error error;
    std::vector<uint8_t> png, made;
    // A thumbnail at size 32 straight from the document, the reference for the job.
    ASSERT_TRUE(doc.open(path("two.lec"), error) && doc.thumbnail(32, png, error)) << error.explained();
    ASSERT_TRUE(file_thumbnail(path("two.lec"), 32, made, error)) << error.explained();
    EXPECT_TRUE(made == png);
    Error refused;
    EXPECT_FALSE(file_thumbnail(path("missing.lec"), 32, made, refused));
    // A file that cannot be opened gives the CannotOpen code.
    EXPECT_EQ(refused.code, ErrorCode::CannotOpen);
}

}  // namespace

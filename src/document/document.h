// A document: one opened LEC file and the work on it from start to end.
//
// Every front end works through it: the viewer, vestrel-export,
// vestrel-import and the web page's module. It holds the loaded file
// (bytes and index), the survey of its costumes, the costume decoded last
// and the limits the caller set, and it runs the work: list, decode,
// export, import. A failure comes back as an Error with its code and the
// reason behind it; nothing here prints or shows anything.
//
//     Document doc;
//     if (!doc.open("game.lec", error)) ...       // read, unmask, index
//     doc.survey({}, error);                         // every costume
//     DocumentExport run(doc, options, "out", writer, log);
//
// A front end that wants a whole job done (export a file, its changes,
// list it, import a folder into it) asks jobs.h, which sequences these
// steps for every front end alike.
//
// A document is a value its caller owns: it moves, it is not copied (the
// file may be hundreds of MiB), and two documents share nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "encoders/json_type.h"
#include "export/export_options.h"
#include "export/export_run.h"
#include "model/changed_images.h"
#include "model/limits.h"
#include "model/survey.h"
#include "import/import.h"
#include "lec/costume.h"
#include "lec/file_identity.h"
#include "lec/lecfile.h"

// Inclusive ranges of costume numbers, as "0,3,10-12" names them; none
// stands for every costume.
using CostumeRanges = std::vector<std::pair<int, int>>;

class Document {
public:
    Document() = default;
    explicit Document(const Limits &limits) : limits_(limits) {}
    Document(Document &&) = default;
    Document &operator=(Document &&) = default;

    // --- Opening. Each replaces what the document held; after a failure
    // it holds nothing. ---

    // Reads the file at path (UTF-8), unmasks and indexes it. Its name is
    // the path as given.
    bool open(const std::string &path, Error &error);
    // The same from masked bytes in memory, which it takes over (the web
    // page, the tests).
    bool adopt(ByteBuffer masked, size_t size, std::string name, Error &error);
    // A file loaded already.
    void adopt(LecFile file, std::string name);
    // Forgets the file, its survey and the decoded costume; keeps the limits.
    void close();

    bool is_open() const { return file_.bytes != nullptr; }
    const std::string &name() const { return name_; }
    const LecFile &file() const { return file_; }
    const Limits &limits() const { return limits_; }
    int costume_count() const { return file_.index.count; }
    // Which file it is (lec/file_identity.h), as an import checks a
    // folder's source against it: the one know_identity() gave, or taken
    // from the bytes, which reads the whole file.
    FileIdentity identity() const;
    // The identity of these very bytes, taken where they were read
    // already (the web page's worker, which reads the same file): identity()
    // then gives it at once. False when it cannot be this file's (another
    // size, not 64 lower-case hexadecimal digits). Opening another file
    // forgets it.
    bool know_identity(const FileIdentity &identity);

    // --- The survey: what each selected costume holds, read before
    // anything is written. ---

    // Selects the costumes of ranges (none: all) and surveys them. False,
    // with the reason, when a number is not in the file; the survey is then
    // empty.
    // space says whether the survey measures each costume's image space, which
    // takes a decode (a listing needs it; an export measures it from its
    // own decode of each costume).
    bool survey(const CostumeRanges &ranges, Error &error, SpaceSurvey space = SpaceSurvey::Measure);
    // The same survey a costume at a time, for a caller that must stay
    // responsive on a large file (the web page, with its progress and
    // Cancel): survey_begin() selects as survey() does, each survey_next()
    // surveys one costume and is false once all are, the survey then in
    // costumes(). Until then costumes() is empty.
    // space as for survey().
    bool survey_begin(const CostumeRanges &ranges, Error &error, SpaceSurvey space = SpaceSurvey::Measure);
    bool survey_next();
    // The survey of this file made elsewhere, by another instance of this
    // code (the web page's worker, whose bytes web/src/survey_transfer.h
    // unpacks), taken over instead of surveying again: the whole of it,
    // false, with the reason and the survey empty, when it is not a
    // survey of every costume of this file.
    bool adopt_survey(std::vector<CostumeSurvey> costumes, Error &error);
    // The same a part at a time, in order, each part appended to the
    // costumes taken so far; false, with the reason, leaves them, when the
    // part is not the costumes that follow them in this file's index (its
    // numbers, rooms and palette kinds). The survey is usable once
    // survey_whole(). What only the costume blocks can confirm, decode()
    // and an export check against each costume as they decode it.
    bool adopt_survey_part(std::vector<CostumeSurvey> part, Error &error);
    bool survey_whole() const { return costumes_.size() == size_t(costume_count()) && !survey_run_; }
    // The costumes surveyed so far by the steps.
    int surveyed() const { return survey_run_ ? survey_run_->surveyed() : int(costumes_.size()); }
    const std::vector<CostumeSurvey> &costumes() const { return costumes_; }
    // The number of costumes the ranges select in this file; false as
    // survey() is.
    bool count_selected(const CostumeRanges &ranges, long &count, Error &error) const;

    // --- Decoding. ---

    // Costume n, decoded into colour-map indices and kept until another is
    // decoded; null after a failure, with the reason. Its survey entry
    // must be readable when the file was surveyed.
    const Costume *decode(int n, Error &error);
    // The COST block at block decoded into costume, under this document's
    // limits: for a caller that keeps its own costume (the viewer).
    bool decode_block(BlockLocation block, Costume &costume, Error &error) const;

    // --- Single files of a costume, as an export names and writes them. ---

    // The file of costume n of this kind that an export with options
    // writes: an Image of slot (table, slot), the Animation of table, the
    // Sheet or its SheetData (table and slot unused). Its name and bytes;
    // false with the reason when the export writes no such file.
    bool costume_file(int n, OutputKind kind, int table, int slot, const ExportOptions &options, std::string &name,
                      std::vector<uint8_t> &bytes, Error &error);
    // True when an export with options writes that file.
    bool plans_file(int n, OutputKind kind, int table, int slot, const ExportOptions &options) const;

    // --- The file's picture for a file manager. ---

    // The first image of the first readable costume with images, colour-map
    // index 0 transparent as in an export's PNG, scaled to fit size x size
    // keeping its aspect (export/thumbnail.h), as PNG bytes. Surveys every
    // costume. False with the reason: a file without costumes
    // (NoCostumes) or without a readable image (NoCostumeWithImages).
    bool thumbnail(uint32_t size, std::vector<uint8_t> &png, Error &error);

    // --- Import: images put back into a copy of the file. ---

    // The new file, masked, in result; false with one refusal per line.
    // The document itself is not changed. Images exported from another
    // file than this one (options.source) are refused, naming both, unless
    // options.other_file; an index.json that does not say which file it
    // came from is a warning in result.
    bool import(const std::vector<ImageSubmission> &images, const ImageOffsets &offsets, const ImportOptions &options,
                ImportResult &result, std::vector<std::string> &refusals) const;
    // The check of import()'s images against this file: false, with the
    // refusal, for images exported from another file; the warning of an
    // index.json that does not say which, in result.
    bool check_source(const ImportOptions &options, ImportResult &result, std::vector<std::string> &refusals) const;

    // --- Changes: what an edit of original made of this file. ---

    // Keeps in the survey only the images that differ from original's,
    // and selects only the costumes that hold one (model/changed_images.h), so
    // that an export writes the changes alone. False, with the reason,
    // when the two files' costumes differ in more than their pictures.
    bool keep_changes_from(const Document &original, Error &error);
    // The same in steps, for a caller that must stay responsive on a large
    // file (the web page): run.next() until run.done(), as
    // ChangedImagesRun says. names gives the messages' words (the two
    // files' names are this document's and original's). Both documents
    // must outlive the run and stay as they are meanwhile.
    bool keep_changes_begin(const Document &original, ChangedImagesRun &run, ChangeFiles names, Error &error);

    // --- Listing: the surveyed costumes, as --list prints them. ---
    std::string listing_text() const;
    Json listing_json() const;
    bool all_readable() const;

private:
    // Edits rewrites a costume's block of its working copy in place and
    // takes its survey entry again (document/edits.h).
    friend class Edits;

    // The planned file of costume n that matches, if any.
    bool find_file(int n, OutputKind kind, int table, int slot, const ExportOptions &options, PlannedFile &found) const;

    LecFile file_;
    std::string name_;
    std::optional<FileIdentity> identity_;  // known from elsewhere
    Limits limits_;
    std::vector<CostumeSurvey> costumes_;
    std::unique_ptr<SurveyRun> survey_run_;  // a survey in steps, until done
    Costume decoded_;
    int decoded_number_ = -1;  // the costume in decoded_, -1 none
};

// One export of a document: its files handed to out, its messages to log.
// It works on its own copy of the survey, which it marks with what it
// wrote, so that the document can export again. Its steps are
// ExportRun's: start(), next() until done(), finish() (the exit status);
// or run(), with options.jobs workers.
// The document must outlive it, and so must out and log.
class DocumentExport {
public:
    // With original, an export of changes: index.json names original as
    // the source the images go back into (it must outlive the run too).
    DocumentExport(const Document &document, const ExportOptions &options, std::string folder, OutputWriter &out,
                   ExportLog &log, const Document *original = nullptr);
    DocumentExport(const DocumentExport &) = delete;
    DocumentExport &operator=(const DocumentExport &) = delete;

    bool start() { return run_.start(); }
    bool done() const { return run_.done(); }
    void next() { run_.next(); }
    int finish() { return run_.finish(); }
    // All the steps at once: start(), every costume by options.jobs
    // workers (ExportRun::run_all, which tells progress), finish(). The
    // exit status: 0, or 1 when anything failed or the run could not
    // begin. (document_run.cpp: a caller that steps the run itself, the
    // web module, links no thread.)
    int run(const std::function<void(long)> &progress = {});
    // The number of costumes next() goes through.
    int costume_count() const { return int(costumes_.size()); }

    // --- A run that several workers share, each with its own document
    // of the same file and survey (the web page's workers): each exports
    // its share, hands over each costume's outcome, and one run takes
    // them all in costume order in place of next() and finishes. ---

    // This run exports only share (0 to shares - 1) of the costumes.
    void keep_share(int share, int shares) { run_.keep_share(share, shares); }
    // The costume next() or take_outcome() goes to, -1 once done().
    int next_costume() const { return run_.next_costume(); }
    // What this run's next() left of costume n: {"failed", "exported",
    // "error", "sheet_written", "write_failed", "animations": [[table,
    // file], ...], "images": [file or "" per image], "image_space": [used,
    // capacity, measured]}.
    Json outcome(int n) const;
    // Takes such an outcome of the next costume from another run; false,
    // with the reason, when it is not one of this costume.
    bool take_outcome(const Json &outcome, Error &error);

private:
    std::vector<CostumeSurvey> costumes_;
    ExportOptions options_;
    ExportSource source_;
    ExportRun run_;
};

// The export run: every selected costume decoded once and written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/whole_file.h"
#include "lec/costume.h"
#include "export/export_options.h"
#include "model/limits.h"
#include "model/survey.h"
#include "lec/lecfile.h"

// What was written of one costume: the run's record of it, beside its
// survey (model/survey.h), which says what the costume holds.
struct CostumeResult {
    bool exported = false;        // decoded and its files attempted
    // The file of each image of the survey, in its order; "" when not
    // written (also before the costume's turn).
    std::vector<std::string> image_files;
    bool sheet_written = false;   // the sheet and its data
    std::vector<std::pair<int, std::string>> animations;  // table, GIF file
    std::string error;            // why it could not be decoded, when it could not
    bool write_failed = false;    // a file could not be written: the run stops there
    bool failed = false;          // anything of it failed (each failure told to the log)
};

// A costume's part of a run that several workers share (the web page's,
// each with its own module and its own run over the same survey): what
// next() left of it in the worker that exported it, which the run that
// finishes takes in its place (ExportRun::take), so that index.json and
// the catalogue say what was written as one run's would.
struct CostumeOutcome {
    CostumeResult result;
    size_t image_bytes_used = 0, image_bytes_capacity = 0;
    bool space_measured = false;
};

// One file a run writes, by its name in the run's folder.
enum class OutputKind { Image, Sheet, SheetData, Animation, Index, Catalogue };
struct PlannedFile {
    OutputKind kind = OutputKind::Image;
    std::string name;
    int item = -1;  // Image: its entry in the costume's images; Animation: its sheet row
};

// The files of one surveyed costume, in the order they are written: its
// images, its sheet and the sheet's data, its animations.
std::vector<PlannedFile> costume_files(const CostumeSurvey &s, const ExportOptions &options, const Limits &limits = {});
// Every file of a run: each readable costume's, then index.json and, with
// --html, index.html. The "in the way" check and the writing both follow it.
std::vector<PlannedFile> planned_files(const std::vector<CostumeSurvey> &costumes, const ExportOptions &options,
                                       const Limits &limits = {});

// Encodes one of the files of s that costume_files plans, with s decoded
// as costume, into bytes; level is zlib's for PNG files. False with the
// reason in error.
bool encode_costume_file(const CostumeSurvey &s, const Costume &costume, const PlannedFile &file,
                         const ExportOptions &options, int level, std::vector<uint8_t> &bytes, Error &error);

// Where a run's files go. Each is handed over whole, by its name in the
// run's folder: the file system writes it whole or not at all, a fuzz
// target only counts it, an archive could hold it. A run with several
// workers (ExportRun::run_all) calls write() and where() from all of them
// at once, for different names: a writer given to such a run must allow
// that (FolderWriter does).
class OutputWriter {
public:
    virtual ~OutputWriter() = default;
    // True when something already has that name.
    virtual bool exists(const std::string &name) const = 0;
    // Makes the place ready for writing; false with the reason in error.
    virtual bool prepare(Error &error) = 0;
    // Writes one file; false with the whole message in error, which names
    // the file (cannot_write, core/whole_file.h).
    virtual bool write(const std::string &name, const std::vector<uint8_t> &bytes, Error &error) = 0;
    // How a file is named in messages: its path.
    virtual std::string where(const std::string &name) const = 0;
};

// A folder of the file system, created with its parents when missing.
// Its files are written whole (core/whole_file.h) and may be written from
// several threads at once.
class FolderWriter : public OutputWriter {
public:
    explicit FolderWriter(std::string folder) : folder_(std::move(folder)) {}
    bool exists(const std::string &name) const override;
    bool prepare(Error &error) override;
    bool write(const std::string &name, const std::vector<uint8_t> &bytes, Error &error) override;
    std::string where(const std::string &name) const override;

private:
    std::string folder_;
    Leftovers leftovers_;  // listed by prepare, before the workers begin
};

// Where a run's messages go: the command line writes them on standard
// error, the web page shows them. Neither line has a line feed. A run
// calls it from the thread that runs it only, whatever its workers.
class ExportLog {
public:
    virtual ~ExportLog() = default;
    // A failure of costume number costume, or of the run when it is below 0.
    virtual void failure(int costume, const std::string &message) = 0;
    // What the run wrote, once at its end (not with -q).
    virtual void summary(const std::string &line) = 0;
};

// What a run works on: one loaded LEC file, its name as given and the
// folder its files go to.
struct ExportSource {
    const LecFile &lec;
    std::string file;
    std::string folder = ".";
    // A run of changes (--changes): the original file they apply to, which
    // index.json names as its source; lec and file are then the edited
    // file, whose changed images the run writes.
    const LecFile *original = nullptr;
    std::string original_file;
};

// Decodes the surveyed costume of lec into costume once and encodes its
// files (costume_files) as options say, handing each to out. False when
// anything failed (each failure told to log); result.image_files names
// the images written. The first file out cannot take ends it, with one
// message that says so, and sets result.write_failed: a folder that takes
// no file takes none of the next either, and a message per file would
// bury the reason under thousands of lines.
bool export_costume(const LecFile &lec, Costume &costume, CostumeSurvey &s, const ExportOptions &options,
                    const Limits &limits, CostumeResult &result, OutputWriter &out, ExportLog &log);

// "1 image", "2 images".
std::string plural(long n, const char *one, const char *many);

// One run in its steps, for a caller that must get control back between
// costumes (the web page, which shows the run's progress and stays
// responsive while it goes): start(), then next() until done(), then
// finish(). Or start(), run_all()
// with as many workers as the machine has cores, finish().
class ExportRun {
public:
    // The run keeps references to all five: they must outlive it.
    ExportRun(std::vector<CostumeSurvey> &costumes, const ExportSource &source, const ExportOptions &options,
              OutputWriter &out, ExportLog &log, const Limits &limits = {});
    // Checks that nothing is in the way (without --force) and prepares the
    // place. False, told to the log, when the run cannot begin: nothing
    // written.
    bool start();
    // True when every selected costume has had its turn.
    bool done() const;
    // The next selected costume: exported when it is readable (an
    // unreadable one was reported after the survey). After a file that
    // could not be written, the run is done: nothing more is written.
    void next();
    // Every costume next() would go through, by workers threads at once
    // (export_workers.cpp; 1: next() after next() in this thread). Each
    // worker decodes and writes costumes of its own, taken in order; their
    // messages are told here, costume after costume in the order of the
    // file as next() tells them, whichever worker finished first, so that
    // the messages, the files and index.json are those of one worker. The
    // first file that cannot be written ends the run as in next(): no
    // worker takes another costume, and the messages of the costumes after
    // it are not told (files of the few costumes that other workers were
    // writing at that moment may be left, whole). progress(n), in this
    // thread, counts the costumes done: 1, 2, ... up to the last (with one
    // worker, told as each one begins). Every worker has ended when it
    // returns; an exception thrown in one is thrown here, in its
    // costume's turn.
    void run_all(int workers, const std::function<void(long)> &progress = {});
    // index.json (and index.html) unless a write failed, then the summary
    // line unless quiet.
    // The exit status: 0, or 1 when anything failed.
    int finish();

    // Only costumes share, share + shares, ... of the survey's order are
    // this run's to export (shares at least 1): the others pass as done,
    // for the runs of the other shares. Before start().
    void keep_share(int share, int shares);
    // The next costume, which next() would export: its number, -1 when
    // done().
    int next_costume() const { return done() ? -1 : costumes_[position_].number; }
    // What next() left of costume k (an index into the survey).
    CostumeOutcome outcome(size_t k) const;
    // The next costume's outcome from another run of the same survey, in
    // place of exporting it here: false, and nothing taken, when it does
    // not fit the costume (its images counted otherwise, its animations
    // of other tables).
    bool take(CostumeOutcome outcome);

private:
    void skip_unselected();
    // What next() does after export_costume: the run's tally of costume k.
    void count(size_t k);
    void run_workers(int workers, const std::function<void(long)> &progress);

    std::vector<CostumeSurvey> &costumes_;
    const ExportSource &source_;
    const ExportOptions &options_;
    OutputWriter &out_;
    ExportLog &log_;
    Limits limits_;
    Costume costume_;  // the costume being written, decoded once
    std::vector<PlannedFile> plan_;
    std::vector<CostumeResult> results_;
    size_t position_ = 0;  // the next costume to look at
    bool ok_ = true;
    bool stopped_ = false;  // a file could not be written
    long exported_ = 0, images_ = 0, sheets_ = 0, animations_ = 0;
};

// The workers of a run with no -j: one per core of this machine, within
// kExportJobs (its fallback when the machine does not tell).
int export_jobs_default();

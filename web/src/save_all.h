// The page's "Save all" on several workers, planned: how many workers it
// starts, which costumes each exports, and how what they send back is put
// in costume order, so that the zip holds what one run of vestrel-export
// FILE --sheet --gif --html writes, in its order.
//
// Each worker is a module of its own with the whole file and the page's
// survey; worker k exports the costumes of share k (ExportRun::keep_share)
// and sends, for each, its files and its part of the run (its outcome, as
// DocumentExport::outcome gives it, and its failures). The page's script
// only moves those between the workers: the merge here says which
// costume's files go on to the zip next and gives the run that finishes
// (worker 0) every outcome in order.
//
// Plain C++ without Emscripten: the unit tests build it natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/error.h"
#include "document/document.h"
#include "encoders/json_type.h"
#include "model/survey.h"

// The memory the workers of Save all may hold in all: each holds the whole
// file in its module.
constexpr uint64_t kSaveAllMemory = uint64_t{1} << 30;

struct SaveAllPlan {
    int workers = 1;
    // The costumes whose parts the merge waits for, in the order their
    // files are written: the survey's selected costumes.
    std::vector<int> costumes;
    // The share, and so the worker, that exports the costume at place k
    // of the survey (as ExportRun::keep_share deals them).
    int share_of(size_t k) const { return int(k % size_t(workers)); }
};

// The plan for the survey of a file of file_size bytes: one worker a core
// (cores as the browser reports them; below 1, one), no more workers than
// costumes, and no more than memory holds copies of the file, unless
// cores_given (the page's test hook, which says how many) sets the count.
// One worker at least.
SaveAllPlan plan_save_all(const std::vector<CostumeSurvey> &survey, int cores, bool cores_given, uint64_t file_size,
                          uint64_t memory = kSaveAllMemory);

// A run's failure as the page shows it, one line: "costume 3: message", or
// the message alone for the run's own (costume below 0).
std::string run_failure_line(int costume, const std::string &message);
// Failures as the page's runs list them ([{"costume": 3, "message":
// "..."}], vw_run_failures), one line each; lines that are not such
// failures are left out.
std::string run_failure_lines(const Json &failures);

// Takes outcomes (SaveAllMerge::outcomes) into run, the run that finishes,
// in place of exporting each costume: false, with the reason, when they
// are not a list of outcome texts, or one is not of its costume
// (DocumentExport::take_outcome).
bool take_outcomes(DocumentExport &run, const std::string &outcomes, Error &error);

// The parts of the costumes of a plan, taken in any order, released in
// the plan's.
class SaveAllMerge {
public:
    explicit SaveAllMerge(std::vector<int> costumes);
    // Costume n's part from the worker that exported it: its outcome (JSON
    // text) and its failures (JSON text, as vw_run_failures lists them).
    // False, with the reason, when the plan does not wait for it (another
    // costume, or one taken already) or its failures are not a list.
    bool take(int costume, std::string outcome, const std::string &failures, Error &error);
    // The costumes whose files go on now, in the plan's order: those taken
    // since the last call that follow every costume before them.
    std::vector<int> release();
    // The costumes released so far, and in all.
    size_t released() const { return released_; }
    size_t total() const { return costumes_.size(); }
    bool whole() const { return released_ == costumes_.size(); }
    // Every outcome, in the plan's order, as a JSON array of their texts,
    // for the run that finishes (what it takes in place of exporting);
    // once whole().
    std::string outcomes() const;
    // Every costume's failures in the plan's order, then last (the
    // finishing run's, as vw_run_failures lists them), one line each.
    std::string failure_lines(const Json &last) const;

private:
    struct Part {
        bool taken = false;
        std::string outcome;
        std::string failures;  // its failure lines, each ending in a line feed
    };
    std::vector<int> costumes_;
    std::vector<Part> parts_;  // by place in costumes_
    size_t released_ = 0;
};

// The page's Save all, planned and merged here (save_all.h): the page's
// script asks how many workers to start, hands each costume's part on as
// its worker sent it, and is told which costumes' files go on to the zip
// next and what the run that finishes takes. Texts cross as in
// vestrel_web.cpp.
#include <emscripten/emscripten.h>

#include <memory>
#include <string>

#include "encoders/json_text.h"
#include "page_state.h"
#include "save_all.h"

namespace {

// The merge of the Save all under way, or null.
std::unique_ptr<SaveAllMerge> merging;

}  // namespace

extern "C" {

// Plans Save all of the file shown, of file_size bytes, for cores as the
// browser reports them, or as given by the page's test hook (given 1):
// the number of workers to start, each given its share (0 to that number
// - 1) with vw_run_start. The merge of their parts begins.
EMSCRIPTEN_KEEPALIVE int vw_save_all_plan(int cores, int given, double file_size) {
    const SaveAllPlan plan = plan_save_all(open_document().costumes(), cores, given != 0,
                                           file_size > 0 ? uint64_t(file_size) : 0);
    merging = std::make_unique<SaveAllMerge>(plan.costumes);
    return plan.workers;
}

// A worker's part of costume n: its outcome (vw_run_outcome's text) and
// its failures (vw_run_new_failures' text). 0 when the plan does not wait
// for it (vw_error).
EMSCRIPTEN_KEEPALIVE int vw_save_all_take(int n, const char *outcome, const char *failures) {
    if (!merging) return fail(module_error(), "no Save all");
    return merging->take(n, outcome, failures, module_error());
}

// The costumes whose files go on to the zip now, in order, as [3, 4].
EMSCRIPTEN_KEEPALIVE const char *vw_save_all_release() {
    return hand_out_text(Json(merging ? merging->release() : std::vector<int>()).dump());
}

// The costumes released so far, and in all.
EMSCRIPTEN_KEEPALIVE int vw_save_all_released() { return merging ? int(merging->released()) : 0; }
EMSCRIPTEN_KEEPALIVE int vw_save_all_total() { return merging ? int(merging->total()) : 0; }

// Every outcome in order, for the worker that finishes (vw_run_take_all),
// once every costume is released: "" before.
EMSCRIPTEN_KEEPALIVE const char *vw_save_all_outcomes() {
    return hand_out_text(merging && merging->whole() ? merging->outcomes() : std::string());
}

// Every failure of the run, one a line: each costume's, in order, then
// last (the finishing worker's, as vw_run_failures lists them). The merge
// is over.
EMSCRIPTEN_KEEPALIVE const char *vw_save_all_failures(const char *last) {
    std::string lines = merging ? merging->failure_lines(Json::parse(last, nullptr, false)) : std::string();
    merging.reset();
    return hand_out_text(std::move(lines));
}

// Save all stopped (cancelled, failed): the merge is over.
EMSCRIPTEN_KEEPALIVE void vw_save_all_end() { merging.reset(); }

}  // extern "C"

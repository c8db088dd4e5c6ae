/*
 * Plans Save all and merges what its workers send back. plan_save_all picks the selected costumes
 * and a worker count. SaveAllMerge then takes each costume's part in any order, keyed by its place
 * in that plan. release hands costumes on only in plan order. Once every part is released,
 * outcomes and failure_lines give the finishing run everything in order.
 */
#include "save_all.h"

#include <algorithm>
#include <utility>

#include "encoders/json_text.h"

SaveAllPlan plan_save_all(const std::vector<CostumeSurvey> &survey, int cores, bool cores_given, uint64_t file_size,
                          uint64_t memory) {
    SaveAllPlan plan;
    for (const CostumeSurvey &s : survey) {
        if (s.selected) plan.costumes.push_back(s.number);
    }
    uint64_t workers = uint64_t(std::max(cores, 1));
    // Each worker holds the whole file, so memory caps the count: 1 GiB over a 300 MiB file gives
    // 3. A file larger than memory gives 0 here, raised to 1 below.
    if (!cores_given) workers = std::min(workers, memory / std::max<uint64_t>(file_size, 1));
    // The cap is the whole survey's size, not only the selected costumes.
    workers = std::min<uint64_t>(workers, survey.size());
    plan.workers = int(std::max<uint64_t>(workers, 1));
    return plan;
}

std::string run_failure_line(int costume, const std::string &message) {
    return costume >= 0 ? "costume " + std::to_string(costume) + ": " + message : message;
}

namespace {

// The lines of failures, each with its line feed.
std::string lines_of(const Json &failures) {
    std::string lines;
    if (!failures.is_array()) return lines;
    for (const Json &f : failures) {
        // Entries without an integer costume and a string message are skipped, not refused.
        if (!f.is_object() || !f.contains("costume") || !f["costume"].is_number_integer() || !f.contains("message") ||
            !f["message"].is_string()) {
            continue;
        }
        lines += run_failure_line(f["costume"].get<int>(), f["message"].get<std::string>()) + "\n";
    }
    return lines;
}

// Without the last line feed.
std::string joined(std::string lines) {
    // Drops the line feed that lines_of put after the last line.
    if (!lines.empty()) lines.pop_back();
    return lines;
}

}  // namespace

std::string run_failure_lines(const Json &failures) { return joined(lines_of(failures)); }

bool take_outcomes(DocumentExport &run, const std::string &outcomes, Error &error) {
    const Json all = Json::parse(outcomes, nullptr, false);
    if (!all.is_array()) return fail(error, "the workers' outcomes are damaged");
    for (const Json &outcome : all) {
        if (!outcome.is_string()) return fail(error, "the workers' outcomes are damaged");
        if (!run.take_outcome(Json::parse(outcome.get<std::string>(), nullptr, false), error)) return false;
    }
    return true;
}

SaveAllMerge::SaveAllMerge(std::vector<int> costumes) : costumes_(std::move(costumes)), parts_(costumes_.size()) {}

bool SaveAllMerge::take(int costume, std::string outcome, const std::string &failures, Error &error) {
    // A costume's place: the plan lists them in ascending order.
    const auto at = std::lower_bound(costumes_.begin(), costumes_.end(), costume);
    // Both checks are needed: lower_bound alone would land on the next larger costume.
    if (at == costumes_.end() || *at != costume) {
        return fail(error, "a worker sent costume " + std::to_string(costume) + ", which Save all does not export");
    }
    Part &part = parts_[size_t(at - costumes_.begin())];
    if (part.taken) return fail(error, "a worker sent costume " + std::to_string(costume) + " twice");
    const Json told = Json::parse(failures, nullptr, false);
    if (!told.is_array()) return fail(error, "a worker's failures of costume " + std::to_string(costume) + " are damaged");
    // Marked taken only after its failures parse, so a part refused as damaged still counts as not
    // taken.
    part.taken = true;
    part.outcome = std::move(outcome);
    part.failures = lines_of(told);
    return true;
}

std::vector<int> SaveAllMerge::release() {
    std::vector<int> going;
    while (released_ < parts_.size() && parts_[released_].taken) going.push_back(costumes_[released_++]);
    return going;
}

std::string SaveAllMerge::outcomes() const {
    Json all = Json::array();
    // A part not taken yet adds an empty text, so callers wait for whole().
    for (const Part &part : parts_) all.push_back(part.outcome);
    return all.dump();
}

std::string SaveAllMerge::failure_lines(const Json &last) const {
    std::string lines;
    for (const Part &part : parts_) lines += part.failures;
    return joined(lines + lines_of(last));
}

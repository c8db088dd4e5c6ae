// --list: the surveyed costumes as a table, or with --json as one document.
#pragma once

#include <string>
#include <vector>

#include "export/export_options.h"
#include "model/survey.h"

#include "encoders/json_type.h"

// The listing of the selected costumes of one file: a table and a total
// line, or (--json) one document.
std::string listing_text(const std::vector<CostumeSurvey> &costumes);
Json listing_json(const std::vector<CostumeSurvey> &costumes, const std::string &file);
// Its parts, for a caller that hands the listing of a large file out a
// part at a time (the web page): one costume's entry, and the totals.
Json costume_listing_json(const CostumeSurvey &s);
Json listing_total_json(const std::vector<CostumeSurvey> &costumes);

// True when every selected costume could be read.
bool all_readable(const std::vector<CostumeSurvey> &costumes);

// --list: the surveyed costumes as a table, or with --json as one document.
#pragma once

#include <string>
#include <vector>

#include "exporter/options.h"
#include "exporter/survey.h"

// Prints the listing of the selected costumes to standard output. Returns
// the exit status: 1 when a costume could not be read or the output failed.
// The --list --json document of the selected costumes, as print_listing
// prints it.
std::string listing_json(const std::vector<CostumeSurvey> &costumes, const ExportOptions &options);

int print_listing(const std::vector<CostumeSurvey> &costumes, const ExportOptions &options);

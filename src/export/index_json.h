// index.json: what an export wrote, costume by costume.
#pragma once

#include <string>
#include <vector>

#include "export/export_run.h"
#include "export/export_options.h"
#include "export/survey.h"

// The document, in the layout docs/vestrel-export.md gives (keys in that
// order), for the costumes whose result says exported.
// source is the LEC file's name as given.
std::string index_json(const std::vector<CostumeSurvey> &costumes, const std::vector<CostumeResult> &results,
                       const std::string &source, const ExportOptions &options);

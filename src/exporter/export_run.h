// The export run: every selected costume decoded once and written.
#pragma once

#include <vector>

#include "exporter/options.h"
#include "exporter/survey.h"

// What was written of one costume.
struct CostumeResult {
    bool exported = false;       // decoded and its files attempted
    bool sheet_written = false;
};

// Writes the surveyed costumes as options say, then index.json. Nothing is
// written when a file is in the way (without --force). Returns the exit
// status: 0, or 1 when anything failed (each failure reported).
int export_costumes(std::vector<CostumeSurvey> &costumes, const ExportOptions &options);

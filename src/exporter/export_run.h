// The export run: every selected costume decoded once and written.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "exporter/options.h"
#include "exporter/survey.h"

// What was written of one costume.
struct CostumeResult {
    bool exported = false;        // decoded and its files attempted
    bool sheet_written = false;   // the sheet and its data
    std::vector<std::pair<int, std::string>> animations;  // table, GIF file
    std::string error;            // why it could not be decoded, when it could not
};

// Where encoded files go: the run writes each whole or not at all
// (write_file_whole). False after a reported failure.
using FileWriter = bool (*)(const std::string &path, const std::vector<uint8_t> &bytes);

// Decodes the surveyed costume once and encodes its files as options say,
// into options.output_dir through write; a null write encodes everything
// and writes nothing. False when anything failed (each failure reported);
// the images written have their file set.
bool export_costume(CostumeSurvey &s, const ExportOptions &options, CostumeResult &result, FileWriter write);

// Writes the surveyed costumes as options say, then index.json. Nothing is
// written when a file is in the way (without --force). Returns the exit
// status: 0, or 1 when anything failed (each failure reported). costumes
// counts the selected costumes of earlier files, for the progress line;
// total is the number across all files.
int export_costumes(std::vector<CostumeSurvey> &costumes, const ExportOptions &options, long &done, long total);

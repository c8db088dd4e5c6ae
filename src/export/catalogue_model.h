// The catalogue page's contents, from an export's survey and results.
#pragma once

#include <vector>

#include "export/catalogue_page.h"
#include "export/export_run.h"
#include "model/survey.h"

// Every selected costume of the loaded file: the failed ones with their
// reason, the ones without images, and for the others each table's GIF
// and still images as written (a file that could not be written is left
// out of the page).
// source is the LEC file's name as given, rooms its number of rooms.
Catalogue catalogue_of(const std::vector<CostumeSurvey> &costumes, const std::vector<CostumeResult> &results,
                       const std::string &source, int rooms);

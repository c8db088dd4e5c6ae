// index.json: what an export wrote, costume by costume.
#pragma once

#include <string>
#include <vector>

#include "export/export_run.h"
#include "export/export_options.h"
#include "model/survey.h"
#include "lec/file_identity.h"

// The file an index names as its source: the LEC file exported, whose
// images the folder's images replace when they are put back.
struct IndexSource {
    std::string file;       // its name, as given
    FileIdentity identity;  // its size and SHA-256
};

// The document, in the layout docs/vestrel-export.md gives (keys in that
// order), for the costumes whose result says exported. A folder of
// changes (--changes) also names the edited file they come from, edited.
std::string index_json(const std::vector<CostumeSurvey> &costumes, const std::vector<CostumeResult> &results,
                       const IndexSource &source, const ExportOptions &options, const IndexSource *edited = nullptr);

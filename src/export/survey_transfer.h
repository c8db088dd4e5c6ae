// A survey carried from one instance of this code to another: the web page
// surveys a large file in a worker, with its own module, and its page's
// module takes that survey over instead of reading every costume again.
//
// The bytes are this code's own, written by pack_survey and read back by
// unpack_survey from the same version of it (both halves are in one page),
// so there is no version or compatibility to keep. They are still read as
// input from outside: every length and count is checked against what is
// left and against the file's index, every value of a closed set (palette
// kind, layout, table) against that set, so that bytes cut short or
// damaged in transit are refused and never read past. What cannot be
// checked without reading the costumes again, the images' places and the
// sheet they make, survey_agrees() checks against each costume as it is
// decoded, before its pixels are used with the survey.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/error.h"
#include "export/survey.h"
#include "lec/lecfile.h"

// The survey of every costume of a file, as bytes.
std::vector<uint8_t> pack_survey(const std::vector<CostumeSurvey> &costumes);

// The survey packed in the size bytes at data, for the file indexed as
// index: false, with the reason and costumes left empty, when the bytes
// are not a whole survey of a file of that many costumes.
bool unpack_survey(const uint8_t *data, size_t size, const CostumeIndex &index, std::vector<CostumeSurvey> &costumes,
                   Error &error);

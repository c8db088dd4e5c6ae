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
#include "model/survey.h"
#include "lec/lecfile.h"

// Costumes first to first + count - 1 of the survey (those of them in it)
// as bytes: a part of the survey, so that a large one can be taken over a
// part at a time, each a short step.
std::vector<uint8_t> pack_survey(const std::vector<CostumeSurvey> &costumes, size_t first = 0,
                                 size_t count = SIZE_MAX);

// Appends the part of a survey packed in the size bytes at data to
// costumes, which holds every costume before it, for the file indexed as
// index: false, with the reason and costumes unchanged, when the bytes are
// not the next part of a survey of a file of that many costumes.
bool unpack_survey_part(const uint8_t *data, size_t size, const CostumeIndex &index,
                        std::vector<CostumeSurvey> &costumes, Error &error);

// What the module's files share: the file the page has open, the last
// failure, the texts and bytes handed out, and the edits of the open file
// (vestrel_web.cpp), and the comparison with an edited file
// (page_changes.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/error.h"
#include "document/document.h"
#include "document/edits.h"

// The file the page has open.
Document &open_document();
// The file as it was opened, before any image was replaced.
const Document &open_original();
// The failure that vw_error gives.
Error &module_error();
// Hands out bytes under a file name (vw_bytes, vw_bytes_name): 1.
int hand_out_bytes(const std::string &name, std::vector<uint8_t> &&data);
// Hands out a text, valid until the next one.
const char *hand_out_text(std::string &&t);
// A transparent entry of the page: one of the range, or none.
int transparent_setting(int transparent);

// The pixels of an image of costume as RGBA for a canvas, 4 x width x
// height bytes: the costume's colours as its PNG file has them, the
// transparent colour-map index (-1 none) clear, pixels no run reached black.
std::vector<uint8_t> rgba_pixels(const CostumeSurvey &costume, const ImageSlot &image, int transparent);

// The images replaced in the open file, which changes applied join as one
// step (document/edits.h).
Edits &open_edits();
// The open file's images changed (changes applied): the page's run and
// comparison on it are over.
void open_file_changed();

// The open file changes: a comparison with it is over.
void drop_comparison();

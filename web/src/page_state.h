// What the module's files share: the file the page has open, the last
// failure, the texts and bytes handed out, and the import of images into
// the open file (vestrel_web.cpp), and the comparison with an edited file
// (page_changes.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/error.h"
#include "document/document.h"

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

// Puts more images, and more offsets, into the file as it was opened with
// the images replaced so far, as vestrel-import would from one folder of
// them all (an image replaces one of its name); options.source is checked
// against the file as opened. The page then shows the new file. False
// with the refusals, one a line, in module_error(); the file shown stays
// as it was. warnings: what the import said but did not stop it.
bool put_in(std::vector<ImageSubmission> more, const ImageOffsets &more_offsets, ImportOptions options,
            std::vector<std::string> &warnings);

// The open file changes: a comparison with it is over.
void drop_comparison();

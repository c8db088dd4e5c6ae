// The check of a folder put into the fixture file, which fuzz_index_json and
// fuzz_folder share.
#pragma once

#include <cstdint>
#include <vector>

#include "folder_fixture.h"

// Puts the folder's files into document, a copy of the file whose masked
// bytes are masked, as vestrel-import and the page's "Apply changes" do
// (import_folder), and checks the outcome; a broken rule traps:
//   - a refusal has its reasons, none empty, and no file;
//   - an image read under an image's name has the first file's bytes of
//     that name (a sheet's frames are images named by their sheet);
//   - an accepted import gives a file of the old length, the old bytes when
//     no image changed, that opens and holds each submitted image at the
//     offsets index.json gave it (or, when it shares its record with an
//     image that changed, as the import says, at that image's); and that
//     file (when the folder holds no sheet, whose data is of the old file)
//     takes the same folder again, without a change unless an image
//     gave way to another of its record: the import re-reads what it
//     wrote as equal.
// Notes what it found for the replays.
void import_and_check(const Document &document, const std::vector<uint8_t> &masked,
                      const std::vector<FolderFile> &files);

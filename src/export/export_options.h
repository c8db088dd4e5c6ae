// What an export writes and how: the settings of one run, which the
// command line fills from its options and the web page from its controls.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/defaults.h"
#include "lec/costume.h"

enum class ImageFormat { Png, Pcx };

struct ExportOptions {
    std::vector<std::string> files;  // the LEC files, one or more
    std::string output_dir = ".";    // -o; with several files, each writes into a folder of its own in it
    // -c: inclusive ranges of costume numbers; empty means every costume.
    std::vector<std::pair<int, int>> costumes;
    ImageFormat format = ImageFormat::Png;  // -f
    // -t: the colour-map index written transparent, kNoTransparentIndex for
    // none (-t none, and every PCX run: PCX has no transparency).
    int transparent = kDefaultTransparentIndex;
    bool sheet = false;              // -s: a sheet and its data per costume
    bool gif = false;                // -g: an animated GIF per table with images
    bool html = false;               // --html: a catalogue page, index.html (implies gif)
    int fps = kFramesPerSecond.fallback;  // --fps: frames per second of GIFs and sheet data
    bool list = false;               // -l
    bool json = false;               // --json (with --list)
    // --changes: the original LEC file; the one file of files is its edit,
    // of which only the images that differ are written.
    std::string changes_of;
    // -j: costumes exported at once, each by a worker thread of its own
    // (kExportJobs). 1 works in the caller's thread alone; the program's
    // default is one per core (export_jobs_default()).
    int jobs = 1;
    bool force = false;              // --force
    bool quiet = false;              // -q
};

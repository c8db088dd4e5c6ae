// The settings that several front ends share, with their ranges and
// defaults, stated once: the command-line programs check their options
// against them and print them in their help, the web module hands them to
// the page, which states none of them itself.
#pragma once

// An integer setting: its least and greatest value and its default.
struct SettingRange {
    int min, max, fallback;
    constexpr bool holds(int value) const { return value >= min && value <= max; }
    // value, or the default when it is out of range.
    constexpr int or_default(int value) const { return holds(value) ? value : fallback; }
};

// The colour-map index whose pixels are transparent: one of a costume's
// (at most 32) colour-map entries. By default entry 0, since a costume
// paints its background with it, so sprites come out without a solid
// background. The exporter writes that index's pixels transparent (the
// alpha of PNG, GIF and sheets), and the importer maps fully transparent
// pixels back to it. kNoTransparentIndex stands for none.
inline constexpr SettingRange kTransparentIndex{0, 31, 0};
inline constexpr int kDefaultTransparentIndex = kTransparentIndex.fallback;
inline constexpr int kNoTransparentIndex = -1;

// Frames per second of the animations (GIF files, the page's player) and
// of the frame durations in sheet data.
inline constexpr SettingRange kFramesPerSecond{1, 50, 10};

// The size of a file manager's thumbnail, in pixels: its longer side.
// File managers ask for 128 (normal), 256 (large), 512 and 1024; the
// bound keeps a mistyped size from asking for gigabytes.
inline constexpr SettingRange kThumbnailSize{1, 4096, 128};

// The workers of an export (vestrel-export -j): costumes exported at once,
// each by a thread of its own. By default one per core of the machine
// (export_jobs_default(), export/export_run.h), this fallback when the
// machine does not tell; the bound keeps a mistyped number from starting
// thousands of threads.
inline constexpr SettingRange kExportJobs{1, 256, 1};

// The graphics library without a display: memory bitmaps only.
#pragma once

// Starts the library once with no system driver (a second call only sets
// the depth) and sets the colour depth of the bitmaps made from now on.
// For the exporter, the tests, the fuzz targets and the benchmarks, which
// all decode into memory bitmaps and never open a window. False after a
// reported failure.
bool start_headless_graphics(int color_depth);

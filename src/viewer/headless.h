// The graphics library without a display: memory bitmaps only.
#pragma once

// Starts the library once with no system driver (a second call only sets
// the depth) and sets the colour depth of the bitmaps made from now on.
// For the tests, fuzz targets and benchmarks that draw the viewer's
// screen into memory bitmaps and never open a window. False when the
// library did not start.
bool start_headless_graphics(int color_depth);

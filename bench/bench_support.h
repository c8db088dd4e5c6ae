// Shared set-up of the benchmarks; the files they measure are built by
// the large-file builder beside the LEC builder (tools/lecbuilder).
#pragma once

#include "large_files.h"
#include "lec_builder.h"

// Starts Allegro without a display (memory bitmaps only) at 32 bits per
// pixel, once; a fatal message ends the run, since a benchmark over a
// failed load would measure nothing.
void bench_start();

// Loads the (masked) file bytes as the program would after reading them.
void bench_load_bytes(const lecb::Bytes &masked_file);

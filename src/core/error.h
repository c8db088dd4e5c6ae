// The one error channel, for every layer.
//
// A function that meets a failure reports its reason once, here, and
// returns false; every caller above it passes the false up until one can
// decide what the failure means. The viewer ends with a message box; the
// exporter names the costume or file it was working on and goes on with
// the next. Nothing below the programs prints, shows or exits on its own.
//
//     if (!file.has(pos, 4)) return fail("...");
//
// The reason is kept (see last_error) until the next report.
#pragma once

#include <string>

// Reports reason and returns false.
bool fail(const std::string &reason);

// Reports a failure that ends the viewer: the loader's, the palette's and
// the decoder's, and the viewer's own. The message (which ends with a line
// feed) is kept like any reason and also handed to the fatal sink, which
// the viewer's shell sets to leave the graphics mode and show it in a
// message box. Without a sink it is only kept: the exporter reads it back
// and decides.
void fatal_error(const char *message);
using FatalSink = void (*)(const char *message);
void set_fatal_sink(FatalSink sink);  // nullptr: none

// The reason of the last report, "" when there was none since the last
// clear_last_error().
const std::string &last_error();
// last_error() without its trailing line feed, for a message set in a line
// of its own.
std::string last_error_line();
void clear_last_error();

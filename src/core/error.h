// The one error channel, for every layer.
//
// A function that meets a failure reports its reason once, here, and
// returns false; every caller above it passes the false up until one can
// decide what the failure means. The viewer ends with a message box; the
// exporter names the costume or file and goes on with the next. Nothing
// below the programs prints, shows or exits on its own.
//
//     if (!file.has(pos, 4)) return fail("The file has an invalid ROOM block\n");
//
// The reason is kept (see last_error) until the next report, and handed to
// the sink that the program installed, if any.
#pragma once

#include <string>

// Reports reason and returns false.
bool fail(const std::string &reason);

// The same channel under the name the viewer's code uses for the failures
// that end it: every one of its messages ends with a line feed.
inline void fatal_error(const char *message) { fail(message); }

// The reason of the last report, "" when there was none since the last
// clear_last_error().
const std::string &last_error();
// last_error() without a trailing line feed, for messages set in a line of
// their own.
std::string last_error_line();
void clear_last_error();

// Where reports go besides last_error(): the viewer shows them in a message
// box; without a sink they are only kept.
using ErrorSink = void (*)(const char *reason);
void set_error_sink(ErrorSink sink);

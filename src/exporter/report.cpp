/*
 * Writes messages and a progress line to standard error. progress_shown records whether a progress
 * line is on screen, so each report first erases it with a carriage return and an ANSI erase-line,
 * and messages start on a clean line. report_file, set per input file, prefixes each message.
 */
#include "exporter/report.h"

#include <cstdio>

#include "core/error.h"

namespace {
bool progress_shown = false;
std::string report_file;
}  // namespace

void clear_progress() {
    if (!progress_shown) return;
    std::fputs("\r\033[K", stderr);
    progress_shown = false;
}

void show_progress(long n, long total) {
    std::fprintf(stderr, "\rcostume %ld of %ld", n, total);
    std::fflush(stderr);
    progress_shown = true;
}

void set_report_file(const std::string &file) { report_file = file; }

void report(int costume, const std::string &message) {
    clear_progress();
    std::string prefix = "vestrel-export: ";
    if (!report_file.empty()) prefix += report_file + ": ";
    // A negative costume marks a message about the whole file. A full line looks like
    // "vestrel-export: a.lec: costume 4: ...".
    if (costume >= 0) prefix += "costume " + std::to_string(costume) + ": ";
    std::fprintf(stderr, "%s%s\n", prefix.c_str(), message.c_str());
}

std::string plural(long n, const char *one, const char *many) {
    // plural(1, ...) gives "1 costume"; 0 and 2 take the plural, "0 costumes".
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

void report_failure(int costume, const std::string &what) { report(costume, what + ": " + last_error_line()); }

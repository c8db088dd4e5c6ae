/*
 * StderrLog keeps one progress line on standard error, rewritten in place, and clears it before
 * any failure or summary so that message starts on a line of its own.
 */
#include "cli/report.h"

#include <cstdio>

void StderrLog::clear_progress() {
    if (!progress_shown_) return;
    // The carriage return goes back to the line's start and the ANSI erase-to-end clears the old
    // progress text.
    std::fputs("\r\033[K", stderr);
    progress_shown_ = false;
}

void StderrLog::show_progress(long n, long total) {
    std::fprintf(stderr, "\rcostume %ld of %ld", n, total);
    std::fflush(stderr);
    progress_shown_ = true;
}

void StderrLog::failure(int costume, const std::string &message) {
    clear_progress();
    std::string prefix = "vestrel-export: ";
    if (!file_.empty()) prefix += file_ + ": ";
    if (costume >= 0) prefix += "costume " + std::to_string(costume) + ": ";
    std::fprintf(stderr, "%s%s\n", prefix.c_str(), message.c_str());
}

void StderrLog::summary(const std::string &line) {
    clear_progress();
    std::fprintf(stderr, "%s\n", line.c_str());
}

#include "report.h"

#include <cstdio>

#include "core/platform.h"

// The progress line is wiped with spaces, not with the terminal's "erase
// to the end of the line" (ESC [ K): Windows' classic console prints that
// as it is, and spaces wipe the line on every terminal alike.
// Appended in place: GCC 12 at -O2 and above warns falsely (-Wrestrict)
// about a literal + std::string temporary.
std::string progress_wipe(size_t width) {
    std::string wipe;
    wipe.reserve(width + 2);
    wipe += '\r';
    wipe.append(width, ' ');
    wipe += '\r';
    return wipe;
}

void StderrLog::clear_progress() {
    if (progress_width_ == 0) return;
    std::fputs(progress_wipe(progress_width_).c_str(), stderr);
    progress_width_ = 0;
}

void StderrLog::show_progress(long n, long total) {
    // The count only grows, so each line covers the one before it.
    const std::string line = "costume " + std::to_string(n) + " of " + std::to_string(total);
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
    progress_width_ = line.size();
}

void StderrLog::failure(int costume, const std::string &message) {
    clear_progress();
    std::string prefix = "vestrel-export: ";
    if (!file_.empty()) prefix += file_ + ": ";
    if (costume >= 0) prefix += "costume " + std::to_string(costume) + ": ";
    // Names in any letters: through write_text, which a console shows.
    write_text(stderr, prefix + message + "\n");
}

void StderrLog::summary(const std::string &line) {
    clear_progress();
    write_text(stderr, line + "\n");
}

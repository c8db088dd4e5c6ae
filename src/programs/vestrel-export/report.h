// What the exporter says on standard error: failures and progress.
#pragma once

#include <string>

#include "export/export_run.h"

// "vestrel-export: [FILE: ][costume N: ]message" (no costume for N below
// 0; the file as set_file gives it, none while it is empty). Progress goes
// to a terminal only, on one line rewritten in place as "costume n of N";
// it is wiped (progress_wipe) before any other message.
class StderrLog : public ExportLog {
public:
    void set_file(const std::string &file) { file_ = file; }
    void failure(int costume, const std::string &message) override;
    void summary(const std::string &line) override;
    void show_progress(long n, long total);
    void clear_progress();

private:
    std::string file_;
    size_t progress_width_ = 0;  // of the progress line shown, 0 for none
};

// What wipes a line of width letters: a carriage return, spaces over it,
// and a carriage return again.
std::string progress_wipe(size_t width);

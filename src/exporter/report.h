// What the exporter says on standard error: failures and progress.
#pragma once

#include <string>

// "vestrel-export: [FILE: ][costume N: ]message" (no costume for N below
// 0; the file as set_report_file gives it, none while it is empty).
void set_report_file(const std::string &file);
void report(int costume, const std::string &message);
// report(costume, what + ": " + the last error's reason).
void report_failure(int costume, const std::string &what);

// "1 image", "2 images".
std::string plural(long n, const char *one, const char *many);

// Progress goes to a terminal only, on one line rewritten in place as
// "costume n of N"; it is wiped before any other message.
void show_progress(long n, long total);
void clear_progress();

#include "core/error.h"

namespace {
FatalSink fatal_sink = nullptr;
std::string last_reason;
}  // namespace

bool fail(const std::string &reason) {
    last_reason = reason;
    return false;
}

void fatal_error(const char *message) {
    fail(message);
    if (fatal_sink) fatal_sink(message);
}

void set_fatal_sink(FatalSink sink) { fatal_sink = sink; }

const std::string &last_error() { return last_reason; }

std::string last_error_line() {
    std::string line = last_reason;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

void clear_last_error() { last_reason.clear(); }

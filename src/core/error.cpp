#include "core/error.h"

namespace {
ErrorSink current_sink = nullptr;
std::string last_reason;
}  // namespace

bool fail(const std::string &reason) {
    last_reason = reason;
    if (current_sink) current_sink(last_reason.c_str());
    return false;
}

const std::string &last_error() { return last_reason; }

std::string last_error_line() {
    std::string line = last_reason;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

void clear_last_error() { last_reason.clear(); }
void set_error_sink(ErrorSink sink) { current_sink = sink; }

// The framing of fuzz_command_line's input, shared with the seed writer:
// byte 0 the program (modulo kCommandLinePrograms), then the arguments
// after the program's name, each ended by a zero byte, the last one by the
// input's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class CommandLineProgram : uint8_t { Export, Import, Thumbnailer };
constexpr uint8_t kCommandLinePrograms = 3;

inline CommandLineProgram command_line_program(uint8_t byte) {
    return CommandLineProgram(byte % kCommandLinePrograms);
}

// At most max_count arguments of the bytes.
inline std::vector<std::string> split_arguments(const uint8_t *data, size_t size, size_t max_count) {
    std::vector<std::string> arguments;
    size_t begin = 0;
    while (begin < size && arguments.size() < max_count) {
        size_t end = begin;
        while (end < size && data[end] != 0) ++end;
        arguments.emplace_back(reinterpret_cast<const char *>(data + begin), end - begin);
        begin = end + 1;
    }
    return arguments;
}

inline std::vector<uint8_t> frame_command_line(CommandLineProgram program, const std::vector<std::string> &arguments) {
    std::vector<uint8_t> out{uint8_t(program)};
    for (size_t k = 0; k < arguments.size(); ++k) {
        if (k > 0) out.push_back(0);
        out.insert(out.end(), arguments[k].begin(), arguments[k].end());
    }
    return out;
}

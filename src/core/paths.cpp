#include "core/paths.h"

#include <cerrno>
#include <system_error>

#include "core/error.h"
#include "core/platform.h"

namespace fs = std::filesystem;

std::string join_path(const std::string &dir, const std::string &name) {
    if (dir == ".") return name;
    if (!fs_path(dir).has_filename()) return dir + name;
    return dir + char(fs::path::preferred_separator) + name;
}

namespace {

// The code point of the UTF-8 sequence at text[at], and its length in n;
// -1 for a byte that starts no sequence of two or three bytes (ASCII, the
// four-byte sequences and broken ones stay as they are).
long decode_utf8(const std::string &text, size_t at, size_t &n) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    n = lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (n == 0 || at + n > text.size()) return -1;
    long code = lead & (n == 2 ? 0x1F : 0x0F);
    for (size_t k = 1; k < n; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80) return -1;
        code = code << 6 | (byte(at + k) & 0x3F);
    }
    return code;
}

void append_utf8(std::string &out, long code) {
    if (code < 0x800) {
        out += char(0xC0 | code >> 6);
    } else {
        out += char(0xE0 | code >> 12);
        out += char(0x80 | (code >> 6 & 0x3F));
    }
    out += char(0x80 | (code & 0x3F));
}

// The small letter of a capital of the ranges fold_case names.
long small_letter(long c) {
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F)) {
        return c + 0x20;
    }
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    // Latin Extended-A pairs its capitals and small letters: even/odd, and
    // odd/even from U+0139 to U+0148 and U+0179 to U+017E.
    const bool odd_pairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        if (c == 0x178) return 0xFF;
        if ((c % 2 == 1) == odd_pairs) return c + 1;
    }
    return c;
}

}  // namespace

std::string fold_case(const std::string &utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size();) {
        const char c = utf8[at];
        size_t n = 0;
        const long code = decode_utf8(utf8, at, n);
        if (code < 0) {
            out += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
            ++at;
        } else {
            append_utf8(out, small_letter(code));
            at += n;
        }
    }
    return out;
}

std::string base_name(const std::string &path) {
    const fs::path p = fs_path(path);
    return p.has_filename() ? utf8_string(p.filename()) : path;
}

bool make_directories(const std::string &dir, Error &error_out) {
    std::error_code error;
    const fs::path path = fs_path(dir);
    fs::create_directories(path, error);
    // create_directories says nothing when the last part exists as a file.
    if (!error && !fs::is_directory(path, error) && !error) error = std::make_error_code(std::errc::not_a_directory);
    if (!error) return true;
    return fail(error_out, std::generic_category().message(error.value() ? error.value() : EIO));
}

bool path_exists(const std::string &path) {
    std::error_code error;
    // symlink_status: a link counts as there even when what it names is not.
    return fs::exists(fs::symlink_status(fs_path(path), error));
}

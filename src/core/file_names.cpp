#include "core/file_names.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "core/platform.h"

std::string image_name(int costume, int table, int slot) {
    char name[48];
    std::snprintf(name, sizeof name, "c%d_t%d_i%d", costume, table, slot);
    return name;
}

std::string image_file_name(int costume, int table, int slot, const char *extension) {
    return image_name(costume, table, slot) + "." + extension;
}

bool parse_image_file_name(const std::string &name, const char *extension, int &costume, int &table, int &slot) {
    int c, t, i, used = -1;
    // %n after the last number: the whole name up to the extension was
    // read; the name written back from the numbers must be the same.
    if (std::sscanf(name.c_str(), "c%9d_t%9d_i%9d%n", &c, &t, &i, &used) != 3 || used < 0) return false;
    if (c < 0 || t < 0 || i < 0 || image_file_name(c, t, i, extension) != name) return false;
    costume = c;
    table = t;
    slot = i;
    return true;
}

std::string misnamed_image_file(const std::string &name, const char *extension) {
    int c, t, i;
    if (parse_image_file_name(name, extension, c, t, i)) return "";
    std::string lower = name, tail = std::string(".") + extension;
    for (char &ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    for (char &ch : tail) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    // The three numbers first, as the exporter writes them but for zeros
    // and letters; whatever follows them, the extension last.
    int used = -1;
    if (lower.size() <= tail.size() || lower.compare(lower.size() - tail.size(), tail.size(), tail) != 0 ||
        std::sscanf(lower.c_str(), "c%9d_t%9d_i%9d%n", &c, &t, &i, &used) != 3 || used < 0 || c < 0 || t < 0 ||
        i < 0 || !std::isdigit(static_cast<unsigned char>(lower[1]))) {
        return "";
    }
    // Nothing but digits may stand where the numbers are: "c+3" or "c 3"
    // is no costume number an export wrote.
    for (const char *field : {"_t", "_i"}) {
        const size_t at = lower.find(field);
        if (at == std::string::npos || !std::isdigit(static_cast<unsigned char>(lower[at + 2]))) return "";
    }
    return image_file_name(c, t, i, extension);
}

std::string table_animation_file_name(int costume, int table) {
    char name[48];
    std::snprintf(name, sizeof name, "c%d_t%d.gif", costume, table);
    return name;
}

std::string sheet_file_name(int costume) {
    char name[48];
    std::snprintf(name, sizeof name, "c%d_sheet.png", costume);
    return name;
}

std::string sheet_data_file_name(int costume) {
    char name[48];
    std::snprintf(name, sizeof name, "c%d_sheet.json", costume);
    return name;
}

bool parse_sheet_file_name(const std::string &name, bool data, int &costume) {
    int c, used = -1;
    if (std::sscanf(name.c_str(), "c%9d%n", &c, &used) != 1 || used < 0 || c < 0) return false;
    if ((data ? sheet_data_file_name(c) : sheet_file_name(c)) != name) return false;
    costume = c;
    return true;
}

std::string lec_folder_name(const std::string &path) {
    const std::filesystem::path file = fs_path(path);
    if (!file.has_filename()) return "";
    // extension() is empty for a name that starts with its only dot
    // (".lec" keeps its name).
    std::string extension = utf8_string(file.extension());
    for (char &c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    return utf8_string(extension == ".lec" ? file.stem() : file.filename());
}

#include "core/file_names.h"

#include <cstdio>

std::string image_name(int costume, int table, int slot) {
    char name[48];
    std::snprintf(name, sizeof name, "c%d_t%d_i%d", costume, table, slot);
    return name;
}

std::string image_file_name(int costume, int table, int slot, const char *extension) {
    return image_name(costume, table, slot) + "." + extension;
}

std::string table_animation_file_name(int costume, int table) {
    return "c" + std::to_string(costume) + "_t" + std::to_string(table) + ".gif";
}

std::string sheet_file_name(int costume) { return "c" + std::to_string(costume) + "_sheet.png"; }
std::string sheet_data_file_name(int costume) { return "c" + std::to_string(costume) + "_sheet.json"; }

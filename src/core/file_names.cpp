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

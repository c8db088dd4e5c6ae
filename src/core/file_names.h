// The names of the files that the programs write, decided in one place.
//
// The costume number is its entry in the index (the number the viewer
// shows), the table 0 to 15, the slot its place in the table (not a count
// of saved images, so the numbers of one table have gaps where slots are
// not valid). Decimal, no padding, lower-case extensions.
#pragma once

#include <string>

// How image_file_name names an image, as help texts and messages show it.
inline constexpr const char kImageNameTemplate[] = "c<costume>_t<table>_i<slot>";

// "c<costume>_t<table>_i<slot>.<extension>", as c3_t0_i12.pcx.
std::string image_file_name(int costume, int table, int slot, const char *extension);
// The numbers of a name that image_file_name writes with this extension
// (and only of such a name: no leading zeros, no other case, nothing
// around it). False for any other name.
bool parse_image_file_name(const std::string &name, const char *extension, int &costume, int &table, int &slot);
// The exporter's name that a file looks meant to have but does not, so
// that it is not read: the name in other letters ("C0_T0_I0.PNG"), with
// leading zeros, or as an editor or file manager names a copy, with
// anything between the slot and the extension ("c0_t0_i0 (copy).png",
// "c0_t0_i0 - Copy.png"). "c0_t0_i0.png" for those; "" for a name that is
// the exporter's own, or that looks like none of its images.
std::string misnamed_image_file(const std::string &name, const char *extension);
// The same without the extension: the image's name in sheet data.
std::string image_name(int costume, int table, int slot);
// "c<costume>_t<table>.gif": a table's images as one animation.
std::string table_animation_file_name(int costume, int table);
// "c<costume>_sheet.png" and "c<costume>_sheet.json": the costume's sheet and its data.
std::string sheet_file_name(int costume);
std::string sheet_data_file_name(int costume);
// The costume of a name that sheet_file_name (data: sheet_data_file_name)
// writes, and only of such a name; false for any other name.
bool parse_sheet_file_name(const std::string &name, bool data, int &costume);

// The folder of a LEC file's output when several files are exported, and
// the name of the page's zip: the file's name without its directory and
// without a final ".lec" (in any case). A path that ends in a slash names
// no file, and so no folder: "".
std::string lec_folder_name(const std::string &path);

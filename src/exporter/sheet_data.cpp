/*
 * Builds a costume's sprite-sheet frame data as JSON text. Each image becomes one frame, keyed by
 * its image name and placed at its column and row of equal-sized cells. Each sheet row adds one
 * frame tag spanning the frames that row produced. A meta block names the sheet's image file and
 * its full size.
 */
#include "exporter/sheet_data.h"

#include "core/file_names.h"
#include "exporter/compose.h"
#include "exporter/json_text.h"
#include "version.h"

std::string sheet_data_json(const CostumeSurvey &s, int fps) {
    const SheetLayout &sheet = s.sheet;
    const int64_t w = sheet.cell_width, h = sheet.cell_height;
    // Scaled by 10 into the milliseconds of "duration"; every frame gets the same value.
    const int duration_ms = 10 * frame_delay_cs(fps);
    Json frames = Json::object();
    Json tags = Json::array();
    // A running count across rows, so tags hold sheet-wide positions: a first row of 3 images
    // gives from 0 to 2, and the next row starts at 3.
    int position = 0;
    for (size_t row = 0; row < sheet.tables.size(); ++row) {
        const int first = position;
        for (const ImageEntry &e : s.images) {
            if (e.row != int(row)) continue;
            // The pivot is the origin as a fraction of the cell: origin 16 in a 32-wide cell gives
            // 0.5.
            frames[image_name(s.number, e.table, e.slot)] = Json{
                {"frame", {{"x", e.column * w}, {"y", e.row * h}, {"w", w}, {"h", h}}},
                {"rotated", false},
                {"trimmed", false},
                {"spriteSourceSize", {{"x", 0}, {"y", 0}, {"w", w}, {"h", h}}},
                {"sourceSize", {{"w", w}, {"h", h}}},
                {"duration", duration_ms},
                {"pivot", {{"x", double(sheet.origin_x) / double(w)}, {"y", double(sheet.origin_y) / double(h)}}}};
            ++position;
        }
        tags.push_back(Json{{"name", "t" + std::to_string(sheet.tables[row])},
                            {"from", first},
                            {"to", position - 1},
                            {"direction", "forward"}});
    }
    const Json document{
        {"frames", frames},
        {"meta",
         {{"app", "vestrel-export"},
          {"version", VESTREL_VERSION},
          {"image", sheet_file_name(s.number)},
          {"format", "I8"},
          {"size", {{"w", sheet.columns * w}, {"h", sheet.rows * h}}},
          {"scale", "1"},
          {"frameTags", tags}}}};
    return json_text(document);
}

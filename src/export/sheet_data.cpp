#include "export/sheet_data.h"

#include "core/file_names.h"
#include "export/compose.h"
#include "encoders/json_text.h"
#include "version.h"

namespace {

// Objects are built member by member: nlohmann's initializer lists copy
// every nested value once more, which made this document cost as much as
// a sheet's PNG encoding.
Json rect(int64_t x, int64_t y, int64_t w, int64_t h) {
    Json r = Json::object();
    r["x"] = x;
    r["y"] = y;
    r["w"] = w;
    r["h"] = h;
    return r;
}

Json size(int64_t w, int64_t h) {
    Json r = Json::object();
    r["w"] = w;
    r["h"] = h;
    return r;
}

Json frame_of(const SheetLayout &sheet, const ImageEntry &e, int duration_ms) {
    const int64_t w = sheet.cell_width, h = sheet.cell_height;
    Json frame = Json::object();
    frame["frame"] = rect(e.column * w, e.row * h, w, h);
    frame["rotated"] = false;
    frame["trimmed"] = false;
    frame["spriteSourceSize"] = rect(0, 0, w, h);
    frame["sourceSize"] = size(w, h);
    frame["duration"] = duration_ms;
    Json pivot = Json::object();
    pivot["x"] = double(sheet.origin_x) / double(w);
    pivot["y"] = double(sheet.origin_y) / double(h);
    // PixiJS reads the default anchor of a frame's texture from "anchor"
    // and has no use for "pivot", which Phaser reads: both carry the
    // reference point, so that a sprite of either stands on it.
    frame["anchor"] = pivot;
    frame["pivot"] = std::move(pivot);
    return frame;
}

}  // namespace

std::string sheet_data_json(const CostumeSurvey &s, int fps) {
    const SheetLayout &sheet = s.sheet;
    const int duration_ms = 10 * frame_delay_cs(fps);
    Json frames = Json::object();
    Json tags = Json::array();
    // The same tables by frame names, for PixiJS's Spritesheet, which
    // builds its animations from these and reads no frame tags.
    Json animations = Json::object();
    int position = 0;
    for (size_t row = 0; row < sheet.tables.size(); ++row) {
        const int first = position;
        Json names = Json::array();
        for (const ImageEntry &e : s.images) {
            if (e.row != int(row)) continue;
            std::string frame_name = image_name(s.number, e.table, e.slot);
            frames[frame_name] = frame_of(sheet, e, duration_ms);
            names.push_back(std::move(frame_name));
            ++position;
        }
        std::string name = "t";
        name += std::to_string(sheet.tables[row]);
        animations[name] = std::move(names);
        Json tag = Json::object();
        tag["name"] = name;
        tag["from"] = first;
        tag["to"] = position - 1;
        tag["direction"] = "forward";
        tags.push_back(std::move(tag));
    }
    Json meta = Json::object();
    meta["app"] = "vestrel-export";
    meta["version"] = VESTREL_VERSION;
    meta["image"] = sheet_file_name(s.number);
    meta["format"] = "I8";
    meta["size"] = size(sheet.columns * sheet.cell_width, sheet.rows * sheet.cell_height);
    meta["scale"] = "1";
    meta["frameTags"] = std::move(tags);
    Json document = Json::object();
    document["frames"] = std::move(frames);
    document["animations"] = std::move(animations);
    document["meta"] = std::move(meta);
    return json_text(document);
}

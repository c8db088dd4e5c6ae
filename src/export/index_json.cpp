/*
 * Builds the index.json text for an export run. costume_json makes one object per costume whose
 * result says exported, and it adds its parts only when the result shows they were written:
 * sheet_json for the sheet and image_json for each image file. index_json wraps the list with the
 * source file's identity, the edited file if one is given, the image format and the transparent
 * index, then serialises it through json_text. results is read by the same position as costumes,
 * so it must be at least as long.
 */
#include "export/index_json.h"

#include "core/file_names.h"
#include "encoders/json_text.h"

namespace {

// Names the sheet image and its frame-data file from the costume number. The layout fields are
// copied as the survey holds them. It is only called when the result says the sheet was written.
Json sheet_json(const CostumeSurvey &s) {
    const SheetLayout &sheet = s.sheet;
    return Json{{"file", sheet_file_name(s.number)},
                {"rows", sheet.rows},
                {"columns", sheet.columns},
                {"cell_width", sheet.cell_width},
                {"cell_height", sheet.cell_height},
                {"origin_x", sheet.origin_x},
                {"origin_y", sheet.origin_y},
                {"tables", sheet.tables},
                {"data", sheet_data_file_name(s.number)}};
}

Json image_json(const ImageEntry &e, const std::string &file, bool with_cell) {
    Json image{{"table", e.table}, {"slot", e.slot}, {"width", e.width}, {"height", e.height},
               {"x", e.x},         {"y", e.y},       {"file", file}};
    // Row and column only place an image within a sheet, so they are left out when no sheet was
    // written.
    if (with_cell) image["cell"] = Json{{"row", e.row}, {"column", e.column}};
    return image;
}

Json costume_json(const CostumeSurvey &s, const CostumeResult &result) {
    Json colours = Json::array(), indices = Json::array();
    // Only the first s.colors entries are listed. For example, colors 16 gives 16 RGB triples and
    // 16 palette indices, in matching order.
    for (int c = 0; c < s.colors; ++c) {
        colours.push_back(Json::array({s.rgb[c].r, s.rgb[c].g, s.rgb[c].b}));
        indices.push_back(s.color_map[c]);
    }
    Json costume{{"number", s.number},
                 {"room", s.room},
                 {"palette", palette_kind_name(s.palette_kind)},
                 {"layout", costume_mode_name(s.mode)},
                 {"colors", s.colors},
                 {"color_map", colours},
                 {"palette_indices", indices},
                 {"image_bytes", Json{{"used", s.image_bytes_used}, {"capacity", s.image_bytes_capacity}}}};
    if (result.sheet_written) costume["sheet"] = sheet_json(s);
    Json images = Json::array();
    // Images are paired with result.image_files by position, up to the shorter of the two. An
    // empty name means that image's file was not written, so it is left out and the index lists
    // only files that exist.
    for (size_t i = 0; i < s.images.size() && i < result.image_files.size(); ++i) {
        const std::string &file = result.image_files[i];
        if (!file.empty()) images.push_back(image_json(s.images[i], file, result.sheet_written));
    }
    costume["images"] = images;
    // The "animations" key is left out entirely when no animation was written, rather than given
    // as an empty array.
    if (!result.animations.empty()) {
        Json animations = Json::array();
        for (const auto &[table, file] : result.animations) animations.push_back(Json{{"table", table}, {"file", file}});
        costume["animations"] = animations;
    }
    return costume;
}

Json identity_json(const FileIdentity &identity) {
    return Json{{"size", identity.size}, {"sha256", identity.sha256}};
}

}  // namespace

std::string index_json(const std::vector<CostumeSurvey> &costumes, const std::vector<CostumeResult> &results,
                       const IndexSource &source, const ExportOptions &options, const IndexSource *edited) {
    Json list = Json::array();
    for (size_t k = 0; k < costumes.size(); ++k) {
        if (results[k].exported) list.push_back(costume_json(costumes[k], results[k]));
    }
    Json document{{"source", source.file}, {"source_identity", identity_json(source.identity)}};
    // The edited file's size and hash sit flat in its object, not nested the way source_identity
    // is.
    if (edited) {
        document["edited"] = Json{{"file", edited->file}, {"size", edited->identity.size}, {"sha256", edited->identity.sha256}};
    }
    document["format"] = options.format == ImageFormat::Png ? "png" : "pcx";
    // A negative transparent index means there is none, and it is written as null.
    document["transparent"] = options.transparent < 0 ? Json(nullptr) : Json(options.transparent);
    document["costumes"] = list;
    return json_text(document);
}

/*
 * Turns an export's survey and results into the Catalogue that the page is written from.
 * catalogue_of walks costumes and results together by index, so results[k] must belong to
 * costumes[k] and there must be at least as many results as costumes. It skips unselected
 * costumes, builds each entry with costume_entry and adds its tables and frames to the page's
 * totals. A costume that was unreadable or not exported keeps only its number, room, palette and
 * reason. Any other costume gets its colours, its sheet name and one table per sheet row.
 */
#include "export/catalogue_model.h"

#include "core/file_names.h"
#include "version.h"

namespace {

CatalogueCostume costume_entry(const CostumeSurvey &s, const CostumeResult &result) {
    CatalogueCostume c;
    c.number = s.number;
    c.room = s.room;
    c.palette = palette_kind_name(s.palette_kind);
    // The survey's reason comes first for an unreadable costume, the export's for one that was
    // read but not exported; "not exported" covers an empty reason from either.
    if (!s.readable || !result.exported) {
        c.error = s.readable ? result.error : s.error;
        if (c.error.empty()) c.error = "not exported";
        return c;
    }
    c.layout = costume_mode_name(s.mode);
    c.colors = s.colors;
    c.image_bytes_used = s.image_bytes_used;
    c.image_bytes_capacity = s.image_bytes_capacity;
    c.swatches.assign(s.rgb, s.rgb + s.colors);
    if (result.sheet_written) c.sheet = sheet_file_name(s.number);
    c.cell_width = int(s.sheet.cell_width);
    c.cell_height = int(s.sheet.cell_height);
    for (size_t row = 0; row < s.sheet.tables.size(); ++row) {
        CatalogueTable table;
        table.table = s.sheet.tables[row];
        // Should several animations name the same table, the last one listed is kept.
        for (const auto &[t, file] : result.animations) {
            if (t == table.table) table.gif = file;
        }
        // image_files runs parallel to s.images, and an empty name means that file was not
        // written, so it stays off the page; each image lands in the table of its own sheet row.
        for (size_t i = 0; i < s.images.size() && i < result.image_files.size(); ++i) {
            const ImageEntry &e = s.images[i];
            const std::string &file = result.image_files[i];
            if (e.row == int(row) && !file.empty()) {
                table.frames.push_back(CatalogueFrame{e.table, e.slot, e.width, e.height, e.x, e.y, file});
            }
        }
        c.tables.push_back(std::move(table));
    }
    return c;
}

}  // namespace

Catalogue catalogue_of(const std::vector<CostumeSurvey> &costumes, const std::vector<CostumeResult> &results,
                       const std::string &source, int rooms) {
    Catalogue catalogue;
    catalogue.source = source;
    catalogue.rooms = rooms;
    catalogue.version = VESTREL_VERSION;
    for (size_t k = 0; k < costumes.size(); ++k) {
        const CostumeSurvey &s = costumes[k];
        if (!s.selected) continue;
        ++catalogue.costumes;
        CatalogueCostume c = costume_entry(s, results[k]);
        // This counts every sheet row of the entry, even one that ended up with no GIF and no
        // frames.
        catalogue.tables_with_images += int(c.tables.size());
        for (const CatalogueTable &t : c.tables) catalogue.valid_images += int(t.frames.size());
        catalogue.entries.push_back(std::move(c));
    }
    return catalogue;
}

#include "model/survey.h"

#include <algorithm>
#include <memory>

#include "model/image_space.h"
#include "lec/palette.h"

namespace {

// Records the valid images of the outlined costume and lays out its sheet.
void take_images(CostumeSurvey &s, const CostumeOutline &outline) {
    SheetLayout &sheet = s.sheet;
    int64_t min_x = INT64_MAX, min_y = INT64_MAX, max_x = INT64_MIN, max_y = INT64_MIN;
    for (int t = 0; t < kTableCount; ++t) {
        int column = 0;
        for (int i = 0; i < outline.image_count[t]; ++i) {
            const SlotOutline &slot = outline.slots[t][i];
            if (!slot.valid) continue;
            s.images.push_back(ImageEntry{t, i, slot.width, slot.height, slot.x, slot.y, sheet.rows, column++});
            min_x = std::min<int64_t>(min_x, slot.x);
            min_y = std::min<int64_t>(min_y, slot.y);
            max_x = std::max<int64_t>(max_x, int64_t(slot.x) + slot.width);
            max_y = std::max<int64_t>(max_y, int64_t(slot.y) + slot.height);
        }
        if (column > 0) {
            sheet.tables.push_back(t);
            ++sheet.rows;
            sheet.columns = std::max(sheet.columns, column);
        }
    }
    if (s.images.empty()) return;
    sheet.cell_width = max_x - min_x;
    sheet.cell_height = max_y - min_y;
    sheet.origin_x = -min_x;
    sheet.origin_y = -min_y;
}

}  // namespace

void measure_image_space(CostumeSurvey &s, const ByteView &file, BlockLocation block, const Costume &decoded) {
    const ImageSpace space = image_space(file, block, *decoded.outline, decoded);
    s.image_bytes_used = space.used;
    s.image_bytes_capacity = space.capacity;
    s.space_measured = true;
}

void resurvey_images(CostumeSurvey &s, const ByteView &file, BlockLocation block, const Costume &decoded) {
    s.images.clear();
    s.sheet = SheetLayout{};
    take_images(s, *decoded.outline);
    measure_image_space(s, file, block, decoded);
}

bool survey_agrees(const CostumeSurvey &s, const Costume &decoded) {
    if (s.mode != decoded.mode || s.colors != decoded.color_count ||
        !std::equal(s.color_map, s.color_map + s.colors, decoded.color_map)) {
        return false;
    }
    // A sheet's figures of a survey made here stay within the reach of
    // 16-bit offsets and sizes; any beyond it could not place a pixel.
    constexpr int64_t kReach = int64_t(1) << 20;
    const SheetLayout &sheet = s.sheet;
    const auto within = [&](int64_t v, int64_t low) { return v >= low && v <= kReach; };
    if (sheet.rows != int(sheet.tables.size()) || !within(sheet.cell_width, 0) || !within(sheet.cell_height, 0) ||
        !within(sheet.origin_x, -kReach) || !within(sheet.origin_y, -kReach)) {
        return false;
    }
    for (const ImageEntry &e : s.images) {
        if (e.table < 0 || e.table >= kTableCount || e.slot < 0 || e.slot >= decoded.tables[e.table].image_count) {
            return false;
        }
        const ImageSlot &slot = decoded.tables[e.table].slots[size_t(e.slot)];
        if (!slot.valid || slot.width != e.width || slot.height != e.height || slot.x != e.x || slot.y != e.y ||
            e.row < 0 || e.row >= sheet.rows || sheet.tables[size_t(e.row)] != e.table || e.column < 0 ||
            e.column >= sheet.columns) {
            return false;
        }
        const int64_t left = sheet.origin_x + e.x, top = sheet.origin_y + e.y;
        if (left < 0 || top < 0 || left + e.width > sheet.cell_width || top + e.height > sheet.cell_height) return false;
    }
    return true;
}

// What a survey keeps from one costume to the next.
struct SurveyRun::Workspace {
    // 100 KiB: kept off the stack, and not zeroed (outline_costume fills
    // every part that take_images reads).
    std::unique_ptr<CostumeOutline> outline{new CostumeOutline};
    // Decoded for its image space (Measure); its store kept from one to
    // the next. Made at the first: its 16 tables of 256 slots are cleared
    // when made, which a survey that skips the space (every export's)
    // paid for nothing.
    std::unique_ptr<Costume> costume;
    RoomPalette colours{};  // the palette in force: black until a room has one
};

SurveyRun::SurveyRun(const LecFile &file, std::vector<bool> selected, uint64_t pixel_cap, SpaceSurvey space)
    : selected_(std::move(selected)),
      pixel_cap_(pixel_cap),
      space_(space),
      costumes_(size_t(file.index.count)),
      work_(std::make_unique<Workspace>()) {}

SurveyRun::~SurveyRun() = default;

void SurveyRun::next(const LecFile &file) {
    if (done()) return;
    const int i = next_++;
    CostumeOutline &outline = *work_->outline;
    const ByteView bytes = file.view();
    const CostumeEntry &entry = file.index.entries[size_t(i)];
    CostumeSurvey &s = costumes_[size_t(i)];
    s.number = i;
    s.room = entry.room;
    s.palette_kind = entry.palette_kind;
    s.selected = selected_[size_t(i)];
    // Every palette is read, also for costumes not exported, so that
    // the palette in force is the one paging from the first costume
    // gives. A bad one of a costume not asked for is not its failure;
    // the palette in force stays.
    Error error;
    if (!load_room_palette(bytes, entry.palette_block, work_->colours, error) && s.selected) {
        s.error = error.explained();
        return;
    }
    if (!s.selected) return;
    if (!outline_costume(bytes, entry.costume_block, outline, error, pixel_cap_)) {
        s.error = error.explained();
        return;
    }
    if (space_ == SpaceSurvey::Measure) {
        if (!work_->costume) work_->costume = std::make_unique<Costume>();
        if (!decode_costume_indices(bytes, entry.costume_block, *work_->costume, error, pixel_cap_)) {
            s.error = error.explained();
            return;
        }
        measure_image_space(s, bytes, entry.costume_block, *work_->costume);
    }
    s.readable = true;
    s.mode = outline.mode;
    s.colors = outline.color_count;
    for (int c = 0; c < s.colors; ++c) {
        s.color_map[c] = outline.color_map[c];
        s.rgb[c] = work_->colours.entries[outline.color_map[c]];
    }
    take_images(s, outline);
}

std::vector<CostumeSurvey> survey_costumes(const LecFile &file, const std::vector<bool> &selected,
                                           uint64_t pixel_cap, SpaceSurvey space) {
    SurveyRun run(file, selected, pixel_cap, space);
    while (!run.done()) run.next(file);
    return run.take();
}

RoomPalette palette_in_force(const LecFile &file, int n) {
    RoomPalette palette;
    for (int k = 0; k <= n && k < file.index.count; ++k) {
        Error error;
        load_room_palette(file.view(), file.index.entries[size_t(k)].palette_block, palette, error);
    }
    return palette;
}

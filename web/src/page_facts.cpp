// What the page must know of the core's rules, from the core itself: the
// settings' ranges and defaults, the names of the files, the frame delay,
// how a LEC file starts. The page's script and HTML state none of these
// themselves (tests/e2e/page_facts.py looks for them there), so a rule
// changed here is changed on the page too.
//
// Texts cross as in vestrel_web.cpp: UTF-8 C strings that stay valid until
// the next call of this file that returns one.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/defaults.h"
#include "core/error.h"
#include "core/file_names.h"
#include "encoders/json_text.h"
#include "export/compose.h"
#include "lec/costume.h"
#include "lec/lecfile.h"

namespace {

std::string fact_text;  // the last text handed out

const char *hand_out(std::string &&t) {
    fact_text = std::move(t);
    return fact_text.c_str();
}

Json range_json(const SettingRange &range) {
    return Json{{"min", range.min}, {"max", range.max}, {"default", range.fallback}};
}

}  // namespace

extern "C" {

// The constants, read once when the page starts:
//   {"frames_per_second": {"min": 1, "max": 50, "default": 10},
//    "transparent_index": {"min": 0, "max": 31, "default": 0, "none": -1},
//    "tables": 16, "colour_counts": [16, 32],
//    "messages": {"no_costumes": "The file has no costumes", ...}}
// The messages are the core's (core/error.cpp) for what the page says
// itself: a file with nothing to show.
EMSCRIPTEN_KEEPALIVE const char *vw_facts() {
    Json transparent = range_json(kTransparentIndex);
    transparent["none"] = kNoTransparentIndex;
    const auto message = [](ErrorCode code) {
        std::string text = error_message(code);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    };
    const Json facts{{"frames_per_second", range_json(kFramesPerSecond)},
                     {"transparent_index", transparent},
                     {"tables", kTableCount},
                     {"colour_counts", Json::array({kShortColorMapSize, kColorMapSize})},
                     {"messages", Json{{"no_costumes", message(ErrorCode::NoCostumes)},
                                       {"no_costume_with_images", message(ErrorCode::NoCostumeWithImages)}}}};
    return hand_out(facts.dump());
}

// The frame rate of the page's frame-rate field, whose value is fps:
// rounded to a whole number (halves up), the default when that is out of
// the range or fps is no number (an empty field).
EMSCRIPTEN_KEEPALIVE int vw_frame_rate(double fps) {
    const double rounded = std::floor(fps + 0.5);
    if (!(rounded >= kFramesPerSecond.min && rounded <= kFramesPerSecond.max)) return kFramesPerSecond.fallback;
    return int(rounded);
}

// The time between two frames at that frame rate, in milliseconds: the
// GIF files' delay (whole hundredths of a second), which the page's player
// keeps too, so that it plays as the saved animation does.
EMSCRIPTEN_KEEPALIVE int vw_frame_delay_ms(int fps) { return 10 * frame_delay_cs(kFramesPerSecond.or_default(fps)); }

// The PNG file of slot (table, slot) of costume n, as vestrel-export and
// vestrel-import name it.
EMSCRIPTEN_KEEPALIVE const char *vw_image_name(int n, int table, int slot) {
    return hand_out(image_file_name(n, table, slot, "png"));
}

// The folder of a file's output, and the name of its zip without ".zip":
// the file's name without a final ".lec".
EMSCRIPTEN_KEEPALIVE const char *vw_folder_name(const char *file_name) {
    return hand_out(lec_folder_name(file_name));
}

// What the first head_size bytes at head (as read from disk, masked) of a
// file of file_size bytes that the loader refused with the failure named
// code say of it: 0 it does not start as a LEC file; 1 it does, and the
// loader's message explains it; 2 it does, but its first block claims more
// bytes than the file has and the loader met a broken block: the file was
// cut short (a partial download or copy).
EMSCRIPTEN_KEEPALIVE int vw_lec_head(const uint8_t *head, double head_size, double file_size, const char *code) {
    uint8_t header[kBlockHeaderSize];
    const size_t n = std::min(kBlockHeaderSize, head_size > 0 ? size_t(head_size) : size_t(0));
    std::memcpy(header, head, n);
    unmask_buffer(header, n);
    const ByteView view{header, n};
    // The loader's own test: the file's first tag.
    CostumeIndex index;
    Error error;
    if (!index_lec_bytes(view, index, error) && error.code == ErrorCode::NotLec) return 0;
    if (n < kBlockHeaderSize || !(view.be32_at(4) > file_size)) return 1;
    for (const ErrorCode broken : {ErrorCode::BadLoff, ErrorCode::BadLflf, ErrorCode::BadRoom}) {
        if (std::strcmp(code, error_code_name(broken)) == 0) return 2;
    }
    return 1;
}

}  // extern "C"

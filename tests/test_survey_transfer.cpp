// The survey packed for the page's workers (web/src/survey_transfer.h):
// every field travels, a part at a time, and bytes cut short or damaged
// are refused whole without a read past their end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document/document.h"
#include "encoders/json_text.h"
#include "lec_builder.h"
#include "survey_transfer.h"

namespace {

bool adopt(Document &doc, const lecb::Bytes &file, Error &error) {
    ByteBuffer buffer(static_cast<uint8_t *>(std::malloc(file.size())));
    if (!buffer) return fail(error, ErrorCode::NoMemory);
    std::memcpy(buffer.get(), file.data(), file.size());
    return doc.adopt(std::move(buffer), file.size(), "three.lec", error);
}

// The next part of doc's survey from bytes, as the page's module takes it.
bool take_part(Document &doc, const std::vector<uint8_t> &bytes, Error &error) {
    std::vector<CostumeSurvey> part;
    return unpack_survey_part(bytes.data(), bytes.size(), doc.file().index, doc.costumes().size(), part, error) &&
           doc.adopt_survey_part(std::move(part), error);
}

class SurveyTransfer : public testing::Test {
protected:
    void SetUp() override {
        Error error;
        ASSERT_TRUE(adopt(there, file, error)) << error.explained();
        ASSERT_TRUE(there.survey({}, error));
        ASSERT_TRUE(adopt(here, file, error)) << error.explained();
    }
    const lecb::Bytes file = lecb::three_costumes_two_rooms();
    Document there, here;
};

TEST_F(SurveyTransfer, EveryFieldTravelsAPartAtATime) {
    const std::vector<uint8_t> whole = pack_survey(there.costumes());
    const std::vector<uint8_t> first = pack_survey(there.costumes(), 0, 2), second = pack_survey(there.costumes(), 2, 2);
    Error error;
    // A part that does not follow what was taken is not one of this file.
    EXPECT_FALSE(take_part(here, second, error));
    EXPECT_EQ(error.explained(), "the survey handed over is not one of this file");
    ASSERT_TRUE(take_part(here, first, error)) << error.explained();
    EXPECT_FALSE(here.survey_whole());
    EXPECT_FALSE(take_part(here, first, error));
    ASSERT_TRUE(take_part(here, second, error)) << error.explained();
    ASSERT_TRUE(here.survey_whole());
    // Packed again, the same bytes: no field is lost on the way.
    EXPECT_EQ(pack_survey(here.costumes()), whole);
    EXPECT_EQ(here.costumes()[2].images.size(), 3u);
    EXPECT_EQ(here.costumes()[1].room, 1);
    EXPECT_EQ(here.costumes()[0].images[0].x, -1);
    EXPECT_EQ(here.listing_json(), there.listing_json());
    ASSERT_NE(here.decode(2, error), nullptr) << error.explained();
}

TEST_F(SurveyTransfer, DamagedBytesAreRefusedWholeWithoutReadingPast) {
    const std::vector<uint8_t> packed = pack_survey(there.costumes());
    const CostumeIndex &index = here.file().index;
    // Cut short anywhere (a vector of the very size, so that a read past
    // its end is caught by the sanitizer).
    for (size_t size = 0; size < packed.size(); ++size) {
        const std::vector<uint8_t> cut(packed.begin(), packed.begin() + long(size));
        std::vector<CostumeSurvey> part;
        Error refused;
        EXPECT_FALSE(unpack_survey_part(cut.data(), cut.size(), index, 0, part, refused)) << size;
        EXPECT_TRUE(part.empty()) << size;
    }
    // The bytes: the first costume (4) and the count (4), then costume 0's
    // number (4), room (4), palette kind (1), selected (1), readable (1),
    // its error (4 + 0), layout (1), colours (1), 32 x 4 colour bytes,
    // its images' count (4), then its first image's table (1) and slot (4).
    constexpr size_t kImages = 8 + 4 + 4 + 1 + 1 + 1 + 4 + 1 + 1 + 32 * 4;
    struct Damage {
        const char *what;
        size_t at;
        uint8_t value;
        const char *reason;
    };
    const Damage damages[] = {
        {"a part that does not start the survey", 0, 1, "the survey handed over is not one of this file"},
        {"more costumes than the file has", 4, 4, "the survey handed over is not one of this file"},
        {"fewer", 4, 2, "the survey handed over has bytes past its end"},
        {"costume 0 numbered 1", 8, 1, "the survey handed over is damaged at costume 0"},
        {"another room", 12, 1, "the survey handed over is damaged at costume 0"},
        {"another palette kind", 16, 2, "the survey handed over is damaged at costume 0"},
        {"selected neither true nor false", 17, 2, "the survey handed over is damaged at costume 0"},
        {"an error longer than the bytes", 22, 0xff, "the survey handed over is damaged at costume 0"},
        {"a layout past the last", 23, 2, "the survey handed over is damaged at costume 0"},
        {"more than 32 colours", 24, 33, "the survey handed over is damaged at costume 0"},
        {"more images than bytes", kImages + 3, 0x7f, "the survey handed over is damaged at costume 0"},
        {"a table past the last", kImages + 4, 16, "the survey handed over is damaged at costume 0"},
        {"a slot past the last", kImages + 6, 1, "the survey handed over is damaged at costume 0"},
    };
    for (const Damage &d : damages) {
        std::vector<uint8_t> bad = packed;
        bad[d.at] = d.value;
        std::vector<CostumeSurvey> part;
        Error refused;
        EXPECT_FALSE(unpack_survey_part(bad.data(), bad.size(), index, 0, part, refused)) << d.what;
        EXPECT_EQ(refused.explained(), d.reason) << d.what;
        EXPECT_TRUE(part.empty()) << d.what;
    }
    std::vector<uint8_t> longer = packed;
    longer.push_back(0);
    std::vector<CostumeSurvey> part;
    Error error;
    EXPECT_FALSE(unpack_survey_part(longer.data(), longer.size(), index, 0, part, error));
    EXPECT_EQ(error.explained(), "the survey handed over has bytes past its end");
    ASSERT_TRUE(unpack_survey_part(packed.data(), packed.size(), index, 0, part, error)) << error.explained();
    EXPECT_TRUE(here.adopt_survey(std::move(part), error)) << error.explained();
}

}  // namespace

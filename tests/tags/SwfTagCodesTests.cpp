// The one list of tag codes: its order, its count and its names.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tags/SwfTagCodes.h"

namespace Veltrane::Tags {

TEST(SwfTagCodesTest, ListIsInCodeOrderAndNamesRoundTrip) {
    struct Row {
        const char* name;
        int code;
    };
    std::vector<Row> rows;
#define LIST_ROW(name, code) rows.push_back({#name, code});
    VELTRANE_SWF_TAGS(LIST_ROW)
#undef LIST_ROW
    ASSERT_EQ(static_cast<int>(rows.size()), SwfTagCount);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            EXPECT_LT(rows[i - 1].code, rows[i].code) << rows[i].name;
        }
        EXPECT_LT(rows[i].code, SwfTagCodeLimit);
        ASSERT_NE(SwfTagName(rows[i].code), nullptr);
        EXPECT_STREQ(SwfTagName(rows[i].code), rows[i].name);
    }
}

TEST(SwfTagCodesTest, CodesOfTheFileFormat) {
    EXPECT_EQ(static_cast<int>(SwfTagCode::ShowFrame), 1);
    EXPECT_EQ(static_cast<int>(SwfTagCode::DefineShape), 2);
    EXPECT_EQ(static_cast<int>(SwfTagCode::PlaceObject2), 26);
    EXPECT_EQ(static_cast<int>(SwfTagCode::DefineSprite), 39);
    EXPECT_EQ(static_cast<int>(SwfTagCode::PlaceObject3), 70);
    EXPECT_EQ(static_cast<int>(SwfTagCode::DoAbc), 82);
    EXPECT_EQ(static_cast<int>(SwfTagCode::EmbeddedSwfStorage), 255);
    EXPECT_EQ(SwfTagCount, 71);
    EXPECT_EQ(SwfTagName(3), nullptr);
    EXPECT_EQ(SwfTagName(-1), nullptr);
    EXPECT_EQ(SwfTagName(1023), nullptr);
}

}  // namespace Veltrane::Tags

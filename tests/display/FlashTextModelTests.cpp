#include "display/FlashTextModel.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace Veltrane::Display;

namespace {

std::shared_ptr<FlashRunFormat> ModelTestRun(std::int32_t color) {
    auto run = std::make_shared<FlashRunFormat>();
    run->color = color;
    return run;
}

}  // namespace

TEST(FlashTextModelTest, EmptyTextGivesOneEmptyRunOfTheDefaultFormat) {
    FlashTextModel model;
    model.defaultFormat->size = 30;
    auto runs = model.GetRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].count, 0);
    EXPECT_EQ(runs[0].format->size, 30);
    EXPECT_EQ(runs[0].format->display, u"block");
}

TEST(FlashTextModelTest, EmptyRangeGivesOnlyDisplay) {
    FlashTextModel model;
    model.SetText(u"abcdefgh");
    auto format = model.GetFormatOfRange(5, 5);
    EXPECT_EQ(format->display, std::u16string(u"block"));
    EXPECT_FALSE(format->font);
    EXPECT_FALSE(format->size);
    EXPECT_FALSE(format->align);
}

TEST(FlashTextModelTest, EqualDistinctFormatsJoinIntoOneRun) {
    FlashTextModel model;
    model.SetTextAndRuns(u"ab", {{1, ModelTestRun(5)}, {1, ModelTestRun(5)}});
    auto runs = model.GetRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].count, 2);
}

TEST(FlashTextModelTest, MergeTakesSecondFontWhenFirstIsEmpty) {
    auto first = std::make_shared<FlashTextFormat>();
    first->font = u"";
    first->size = 10;
    auto second = std::make_shared<FlashTextFormat>();
    second->font = u"Arial";
    second->size = 20;
    auto merged = FlashTextFormat::Merge(first, second);
    EXPECT_EQ(merged->font, std::u16string(u"Arial"));
    EXPECT_EQ(merged->size, 10);
}

TEST(FlashTextModelTest, ApplyMasksColourAndResolveKeepsBlock) {
    FlashTextFormat format;
    format.color = 0x12345678;
    format.display = u"none";
    auto run = FlashRunFormat::Resolve(&format);
    EXPECT_EQ(run->color, 0x345678);
    EXPECT_EQ(run->display, u"block");
}

TEST(FlashTextModelTest, NaNSizesNeverIntersectButCompareEqual) {
    FlashTextFormat a, b;
    a.size = NAN;
    b.size = NAN;
    EXPECT_FALSE(FlashTextFormat::Intersect(a, b)->size);
    FlashRunFormat ra, rb;
    ra.size = NAN;
    rb.size = NAN;
    EXPECT_TRUE(FlashRunFormat::Equals(&ra, &rb));
}

TEST(FlashTextModelTest, UpdateTextKeepsNeighbourFormats) {
    auto a = ModelTestRun(1), b = ModelTestRun(2), c = ModelTestRun(3);
    FlashTextModel model;
    model.SetTextAndRuns(u"abc", {{1, a}, {1, b}, {1, c}});
    model.UpdateText(u"abXc");
    ASSERT_EQ(model.charFormats.size(), 4u);
    EXPECT_EQ(model.charFormats[0], a);
    EXPECT_EQ(model.charFormats[1], b);
    EXPECT_EQ(model.charFormats[2], b);
    EXPECT_EQ(model.charFormats[3], c);

    model.SetTextAndRuns(u"abc", {{1, a}, {1, b}, {1, c}});
    model.UpdateText(u"Xabc");
    ASSERT_EQ(model.charFormats.size(), 4u);
    EXPECT_EQ(model.charFormats[0], a);
    EXPECT_EQ(model.charFormats[1], a);
}

TEST(FlashTextModelTest, ReplaceRangeBackwardsOnlyClearsHtmlSource) {
    FlashTextModel model;
    model.SetText(u"abc");
    model.htmlSource = u"<b>abc</b>";
    model.ReplaceRange(2, 1, u"zz");
    EXPECT_EQ(model.text, u"abc");
    EXPECT_FALSE(model.htmlSource);
    model.ReplaceRange(1, 2, u"XY");
    EXPECT_EQ(model.text, u"aXYc");
    EXPECT_EQ(model.charFormats.size(), 4u);
}

TEST(FlashTextModelTest, SetTextAndRunsPadsWithTheLastRun) {
    auto a = ModelTestRun(1), b = ModelTestRun(2);
    FlashTextModel model;
    model.SetTextAndRuns(u"abcd", {{1, a}, {1, b}});
    ASSERT_EQ(model.charFormats.size(), 4u);
    EXPECT_EQ(model.charFormats[3], b);
    model.defaultFormat->size = 40;
    model.SetTextAndRuns(u"ab", {});
    EXPECT_EQ(model.charFormats[1]->size, 40);
    // A huge count is cut to the text.
    model.SetTextAndRuns(u"ab", {{0x7FFFFFFF, a}});
    EXPECT_EQ(model.charFormats.size(), 2u);
}

TEST(FlashTextModelTest, SetFormatOfRangeKeepsSharing) {
    auto a = ModelTestRun(1), b = ModelTestRun(2);
    FlashTextModel model;
    model.SetTextAndRuns(u"aabb", {{2, a}, {2, b}});
    auto bold = std::make_shared<FlashTextFormat>();
    bold->bold = true;
    model.SetFormatOfRange(1, 4, bold);
    EXPECT_EQ(model.charFormats[0], a);
    EXPECT_FALSE(a->bold);
    EXPECT_TRUE(model.charFormats[1]->bold);
    EXPECT_EQ(model.charFormats[1]->color, 1);
    EXPECT_EQ(model.charFormats[2], model.charFormats[3]);
    EXPECT_EQ(model.charFormats[2]->color, 2);
    auto common = model.GetFormatOfRange(1, 4);
    EXPECT_EQ(common->bold, true);
    EXPECT_FALSE(common->color);
}

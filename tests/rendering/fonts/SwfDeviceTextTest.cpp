// Device-font character measuring and host font outline shapes.
#include <gtest/gtest.h>

#include <cmath>

#include "rendering/fonts/SwfDeviceFontProvider.h"
#include "rendering/fonts/SwfHostFontOutlines.h"
#include "rendering/fonts/SwfOpenTypeFont.h"
#include "tags/SwfShapeData.h"
#include "tests/rendering/fonts/TestFontBuilder.h"

namespace Veltrane::Rendering {
namespace {

TEST(MeasureCharAdvanceTest, TwipsThenWholePixels) {
    EXPECT_EQ(SwfDeviceFontProvider::AdvanceToPixels(12, 2048, 1139), 7.0f);  // 133 twips, 6.65 px
    EXPECT_EQ(SwfDeviceFontProvider::AdvanceToPixels(1, 20, 10), 1.0f);       // 10 twips
    EXPECT_EQ(SwfDeviceFontProvider::AdvanceToPixels(1, 20, -10), -1.0f);
    EXPECT_EQ(SwfDeviceFontProvider::AdvanceToPixels(1, 20, 9), 0.0f);
}

TEST(MeasureCharAdvanceTest, MachineFontWithKerning) {
    EXPECT_TRUE(std::isnan(SwfDeviceFontProvider::MeasureCharAdvance(u"DejaVu Sans", false, false, 'A', -1, 0)));
    EXPECT_TRUE(std::isnan(SwfDeviceFontProvider::MeasureCharAdvance(u"DejaVu Sans", false, false, 'A', -1, -1)));
    auto font = SwfDeviceFontProvider::GetMeasuringFont(u"DejaVu Sans", false, false);
    ASSERT_TRUE(font);
    EXPECT_EQ(font, SwfDeviceFontProvider::LoadMeasuringFont(u"  dejavu SANS ", false, false));
    std::int32_t a = font->GetGlyphIndex('A'), v = font->GetGlyphIndex('V');
    std::int32_t kern = font->GetKerning(a, v);
    EXPECT_LT(kern, 0);
    float size = 96;
    float plain = SwfDeviceFontProvider::AdvanceToPixels(size, font->unitsPerEm, font->GetAdvanceWidth(a));
    float kerned = SwfDeviceFontProvider::AdvanceToPixels(size, font->unitsPerEm, font->GetAdvanceWidth(a) + kern);
    EXPECT_EQ(SwfDeviceFontProvider::MeasureCharAdvance(u"DejaVu Sans", false, false, 'A', -1, size), plain);
    EXPECT_EQ(SwfDeviceFontProvider::MeasureCharAdvance(u"DejaVu Sans", false, false, 'A', 'V', size), kerned);
    EXPECT_EQ(SwfDeviceFontProvider::MeasureCharAdvance(u"DejaVu Sans", false, false, 'A', 10, size), plain);
    EXPECT_EQ(SwfDeviceFontProvider::MeasureCharAdvance(u"DejaVu Sans", false, false, 'A', 13, size), plain);
    EXPECT_EQ(SwfDeviceFontProvider::MeasureCharAdvance(u"DejaVu Sans", false, false, 'A', 0, size), plain);
    // A blank name measures with the "_sans" families.
    EXPECT_FALSE(std::isnan(SwfDeviceFontProvider::MeasureCharAdvance(u" ", false, false, 'A', -1, 12)));
}

TEST(MeasureCharAdvanceTest, ScriptChosenNamesDoNotGrowWithoutBound) {
    // Many distinct names: each is resolved once, and the tables stay usable.
    for (int i = 0; i < 5000; ++i) {
        std::string name = "NoSuchFamily" + std::to_string(i);
        (void)SwfDeviceFontProvider::LoadMeasuringFont(std::u16string(name.begin(), name.end()), false, false);
    }
    EXPECT_TRUE(SwfDeviceFontProvider::LoadMeasuringFont(u"DejaVu Sans", false, false));
}

TEST(SwfHostFontOutlinesTest, FacesAreEmptyAndCachedWithoutRegisteredFiles) {
    EXPECT_FALSE(SwfHostFontOutlines::GetFace(u"   ", false, false));
    std::uint64_t lookups = SwfHostFontOutlines::LookupCount();
    EXPECT_FALSE(SwfHostFontOutlines::GetFace(u"_sans", false, false));  // the same request key
    EXPECT_FALSE(SwfHostFontOutlines::GetFace(u"Arial", true, true));
    EXPECT_EQ(SwfHostFontOutlines::LookupCount(), lookups + 1);
    EXPECT_FALSE(SwfHostFontOutlines::GetFace(u"ARIAL", true, true));
    EXPECT_EQ(SwfHostFontOutlines::LookupCount(), lookups + 1);
    EXPECT_FALSE(SwfHostFontOutlines::GetGlyph(nullptr, 3));
    EXPECT_EQ(SwfHostFontOutlines::UnitsToTwips(nullptr, 12), 0.0f);
}

TEST(SwfHostFontOutlinesTest, GlyphShapesFlipAndCutTowardZero) {
    // Glyph 1: a square from (21, -7) to (42, 10); glyph 2 scales it by 0.5.
    auto square = Tests::SimpleGlyph({{{21, -7, true}, {21, 10, true}, {42, 10, true}, {42, -7, true}}});
    Tests::FontBytes composite;
    composite.S16(-1).S16(0).S16(0).S16(0).S16(0).U16(1 | 2 | 8).U16(1).S16(0).S16(0).S16(8192);
    auto bytes = Tests::GlyfFont({{}, square, composite.bytes});
    auto font = SwfOpenTypeFont::FromMappedFile(std::make_shared<std::vector<std::uint8_t>>(bytes), 0);
    ASSERT_TRUE(font);
    SwfHostFontOutlines::Face face;
    face.font = font;
    face.id = 1;
    EXPECT_FALSE(SwfHostFontOutlines::GetGlyph(&face, 0));
    auto shape = SwfHostFontOutlines::GetGlyph(&face, 2);
    ASSERT_TRUE(shape);
    EXPECT_EQ(SwfHostFontOutlines::GetGlyph(&face, 2), shape);
    ASSERT_EQ(shape->Edges.size(), 4u);
    // (10.5, -3.5) becomes (10, 3); (21, 5) becomes (21, -5).
    EXPECT_EQ(shape->Edges[0].StartX, 10);
    EXPECT_EQ(shape->Edges[0].StartY, 3);
    EXPECT_EQ(shape->Edges[0].EndY, -5);
    EXPECT_EQ(shape->Edges[0].FillStyle0, 0);
    EXPECT_EQ(shape->Edges[0].LineStyle, -1);
    ASSERT_EQ(shape->FillStyles.size(), 1u);
    EXPECT_EQ(shape->FillStyles[0]->Color, 0xFFFFFFFFu);
    EXPECT_TRUE(shape->UsesFillWindingRule);
    EXPECT_EQ(shape->ShapeBounds.XMin, 10);
    EXPECT_EQ(shape->ShapeBounds.YMax, 3);
    font->unitsPerEm = 2048;
    EXPECT_FLOAT_EQ(SwfHostFontOutlines::UnitsToTwips(&face, 12), 0.1171875f);
}

}  // namespace
}  // namespace Veltrane::Rendering

// Glyph outlines: the builder, TrueType simple and composite glyphs, CFF
// charstrings, and hostile glyphs that must end in bounded time.
#include <gtest/gtest.h>

#include <chrono>

#include "base/Exception.h"
#include "rendering/fonts/SwfCffFont.h"
#include "rendering/fonts/SwfOpenTypeFont.h"
#include "tests/rendering/fonts/TestCffBuilder.h"
#include "tests/rendering/fonts/TestFontBuilder.h"

namespace Veltrane::Rendering {
namespace {

using Tests::Cs;
using Tests::FontBytes;
using Tests::TestPoint;

std::shared_ptr<SwfOpenTypeFont> OpenGlyphFont(std::vector<std::uint8_t> bytes) {
    return SwfOpenTypeFont::FromMappedFile(std::make_shared<std::vector<std::uint8_t>>(std::move(bytes)), 0);
}

std::vector<std::uint8_t> NoGlyph() { return {}; }

// Composite glyph from components (glyph, dx, dy, flags beyond ARGS_ARE_WORDS, extra matrix words).
struct Component {
    int glyph;
    int dx, dy;
    std::uint32_t flags = 2;  // ARGS_ARE_XY_VALUES
    std::vector<int> matrix = {};
};

std::vector<std::uint8_t> CompositeGlyph(const std::vector<Component>& components) {
    FontBytes g;
    g.S16(-1).S16(0).S16(0).S16(0).S16(0);
    for (std::size_t i = 0; i < components.size(); ++i) {
        const Component& c = components[i];
        std::uint32_t flags = c.flags | 1 | (i + 1 < components.size() ? 32 : 0);
        g.U16(flags).U16(c.glyph).S16(c.dx).S16(c.dy);
        for (int m : c.matrix) g.S16(m);
    }
    return g.bytes;
}

std::vector<std::uint8_t> Square() {
    return Tests::SimpleGlyph({{{0, 0, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}}});
}

TEST(SwfGlyphOutlineTest, SquareIsFourLinesOfContourZero) {
    auto font = OpenGlyphFont(Tests::GlyfFont({NoGlyph(), Square()}));
    ASSERT_TRUE(font);
    const auto& outline = font->GetGlyphOutline(1);
    ASSERT_EQ(outline.size(), 4u);
    for (const auto& s : outline) {
        EXPECT_EQ(s.quadratic, 0);
        EXPECT_EQ(s.contour, 0);
    }
    EXPECT_EQ(outline[3].end.x, 0);
    EXPECT_EQ(outline[3].end.y, 0);
    EXPECT_EQ(&font->GetGlyphOutline(1), &outline);
}

TEST(SwfGlyphOutlineTest, ContourShapes) {
    auto closedTwice = Tests::SimpleGlyph({{{0, 0, true}, {0, 100, true}, {100, 0, true}, {0, 0, true}}});
    auto allOff = Tests::SimpleGlyph({{{0, 0, false}, {0, 100, false}, {100, 100, false}, {100, 0, false}}});
    auto twoOff = Tests::SimpleGlyph({{{0, 0, true}, {0, 100, false}, {100, 100, false}, {100, 0, true}}});
    auto onePoint = Tests::SimpleGlyph({{{5, 5, true}}, {{0, 0, true}, {0, 10, true}, {10, 0, true}}});
    auto font = OpenGlyphFont(Tests::GlyfFont({NoGlyph(), closedTwice, allOff, twoOff, onePoint}));
    ASSERT_TRUE(font);

    EXPECT_EQ(font->GetGlyphOutline(1).size(), 3u);  // no zero-length closing line

    const auto& off = font->GetGlyphOutline(2);
    ASSERT_EQ(off.size(), 4u);
    EXPECT_EQ(off[0].start.x, 0);
    EXPECT_EQ(off[0].start.y, 50);
    for (const auto& s : off) EXPECT_EQ(s.quadratic, 1);

    const auto& two = font->GetGlyphOutline(3);
    ASSERT_EQ(two.size(), 3u);  // two quads meeting at (50, 100), then the closing line
    EXPECT_EQ(two[0].end.x, 50);
    EXPECT_EQ(two[0].end.y, 100);
    EXPECT_EQ(two[1].quadratic, 1);
    EXPECT_EQ(two[2].quadratic, 0);

    const auto& lone = font->GetGlyphOutline(4);
    ASSERT_EQ(lone.size(), 3u);
    EXPECT_EQ(lone[0].contour, 0);

    // Out of range, no data and a missing glyph all give empty cached outlines.
    EXPECT_TRUE(font->GetGlyphOutline(0).empty());
    EXPECT_TRUE(font->GetGlyphOutline(5).empty());
    EXPECT_TRUE(font->GetGlyphOutline(-1).empty());
    EXPECT_EQ(font->outlineCache.count(5), 1u);
}

TEST(SwfGlyphOutlineTest, CompositeTransforms) {
    auto twoOffsets = CompositeGlyph({{1, 100, 0}, {1, 0, 200}});
    auto noXY = CompositeGlyph({{1, 100, 0, 0}, {1, 0, 200, 0}});
    auto halfScale = CompositeGlyph({{1, 100, 0, 2 | 8, {8192}}});
    auto rotate = CompositeGlyph({{1, 0, 0, 2 | 128, {0, 16384, -16384, 0}}});
    auto font = OpenGlyphFont(Tests::GlyfFont({NoGlyph(), Square(), twoOffsets, noXY, halfScale, rotate}));
    ASSERT_TRUE(font);

    const auto& both = font->GetGlyphOutline(2);
    ASSERT_EQ(both.size(), 8u);
    EXPECT_EQ(both[0].start.x, 100);
    EXPECT_EQ(both[4].start.x, 0);
    EXPECT_EQ(both[4].start.y, 200);
    EXPECT_EQ(both[4].contour, 1);

    const auto& origin = font->GetGlyphOutline(3);
    ASSERT_EQ(origin.size(), 8u);
    EXPECT_EQ(origin[4].start.y, 0);

    // Scaled by 0.5 and moved by 100, not by 50.
    const auto& half = font->GetGlyphOutline(4);
    ASSERT_EQ(half.size(), 4u);
    EXPECT_FLOAT_EQ(half[1].end.x, 150);
    EXPECT_FLOAT_EQ(half[1].end.y, 50);

    // (10, 0) turns into (0, 10): the square's (100, 0) corner becomes (0, 100).
    const auto& turned = font->GetGlyphOutline(5);
    ASSERT_EQ(turned.size(), 4u);
    EXPECT_FLOAT_EQ(turned[2].end.x, 0);
    EXPECT_FLOAT_EQ(turned[2].end.y, 100);
}

TEST(SwfGlyphOutlineTest, CompositeChainIsCutBelowDepthEight) {
    // Glyph 1 is the square; glyph k + 1 uses glyph k.
    std::vector<std::vector<std::uint8_t>> glyphs = {NoGlyph(), Square()};
    for (int k = 1; k <= 10; ++k) glyphs.push_back(CompositeGlyph({{k, 0, 0}}));
    auto font = OpenGlyphFont(Tests::GlyfFont(glyphs));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->GetGlyphOutline(9).size(), 4u);  // square 8 levels below
    EXPECT_TRUE(font->GetGlyphOutline(10).empty());  // 9 levels below: cut
}

TEST(SwfGlyphOutlineTest, TruncatedFlagsGiveAnEmptyOutline) {
    FontBytes g;
    g.S16(1).S16(0).S16(0).S16(0).S16(0).U16(200).U16(0).U8(1).U8(1);
    auto font = OpenGlyphFont(Tests::GlyfFont({NoGlyph(), g.bytes}));
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->GetGlyphOutline(1).empty());
}

TEST(SwfGlyphOutlineTest, ContourEndingPastThePointsKeepsItsDrawnPart) {
    // Two contours ending at points 5 and 2: three points in all, so the
    // first contour runs out after its third point.
    FontBytes g;
    g.S16(2).S16(0).S16(0).S16(0).S16(0).U16(5).U16(2).U16(0);
    g.U8(1).U8(1).U8(1);       // on curve, x and y as words
    g.S16(0).S16(0).S16(100);  // x deltas
    g.S16(0).S16(100).S16(0);  // y deltas
    auto font = OpenGlyphFont(Tests::GlyfFont({NoGlyph(), g.bytes}));
    ASSERT_TRUE(font);
    const auto& outline = font->GetGlyphOutline(1);
    // The two lines drawn before the missing point, then the closing line.
    ASSERT_EQ(outline.size(), 3u);
    EXPECT_EQ(outline[1].end.x, 100);
    EXPECT_EQ(outline[1].end.y, 100);
    EXPECT_EQ(outline[2].end.x, 0);
    EXPECT_EQ(outline[2].end.y, 0);
}

TEST(SwfGlyphOutlineTest, CubicBecomesTwoOrFourQuadratics) {
    SwfOutlineBuilder small;
    small.MoveTo({0, 0});
    small.CubicTo({0, 100}, {100, 100}, {100, 0});
    EXPECT_EQ(small.segments.size(), 2u);
    EXPECT_FLOAT_EQ(small.segments[0].end.x, 50);
    EXPECT_FLOAT_EQ(small.segments[0].end.y, 75);
    EXPECT_FLOAT_EQ(small.segments[1].end.x, 100);
    SwfOutlineBuilder large;
    large.MoveTo({0, 0});
    large.CubicTo({0, 1000}, {1000, 1000}, {1000, 0});
    EXPECT_EQ(large.segments.size(), 4u);
}

// ---- hostile TrueType glyphs ----

TEST(SwfGlyphOutlineTest, WideCompositeTreesStopAtTheWorkBudget) {
    // Each level uses the level below it 200 times: 200^8 components if walked in full.
    std::vector<std::vector<std::uint8_t>> glyphs = {NoGlyph(), Square()};
    for (int k = 1; k <= 9; ++k) glyphs.push_back(CompositeGlyph(std::vector<Component>(200, Component{k, 1, 1})));
    // And a glyph made of itself.
    std::size_t self = glyphs.size();
    glyphs.push_back(CompositeGlyph(std::vector<Component>(300, Component{static_cast<int>(self), 0, 0})));
    auto font = OpenGlyphFont(Tests::GlyfFont(glyphs));
    ASSERT_TRUE(font);
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(font->GetGlyphOutline(10).empty());
    EXPECT_TRUE(font->GetGlyphOutline(static_cast<std::int32_t>(self)).empty());
    // One level stays within the budget and draws in full.
    EXPECT_EQ(font->GetGlyphOutline(2).size(), 4u * 200);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(SwfGlyphOutlineTest, HugePointCountFailsWithoutAllocatingForIt) {
    FontBytes g;
    g.S16(1).S16(0).S16(0).S16(0).S16(0).U16(0xFFFE).U16(0).U8(1 | 8).U8(255);
    auto font = OpenGlyphFont(Tests::GlyfFont({NoGlyph(), g.bytes}));
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->GetGlyphOutline(1).empty());
}

// ---- CFF ----

std::shared_ptr<SwfOpenTypeFont> CffFontOf(const Tests::CffFontParts& parts) {
    return OpenGlyphFont(Tests::CffFont(Tests::BuildCff(parts), static_cast<std::uint32_t>(parts.charStrings.size())));
}

TEST(SwfCffFontTest, DrawsLinesCurvesAndTakesTheWidth) {
    Tests::CffFontParts parts;
    parts.charStrings.push_back(Cs().Op(14).bytes);
    // width 500, move (10, 20), a 100-unit square, endchar
    parts.charStrings.push_back(Cs().N(500).N(10).N(20).Op(21).N(100).Op(6).N(100).Op(7).N(-100).Op(6).Op(14).bytes);
    // rlineto before any move: starts at (0, 0)
    parts.charStrings.push_back(Cs().N(50).N(0).N(0).N(50).Op(5).Op(14).bytes);
    // a curve: rrcurveto (0,100) (100,0) (0,-100)
    parts.charStrings.push_back(Cs().N(0).N(0).Op(21).N(0).N(100).N(100).N(0).N(0).N(-100).Op(8).Op(14).bytes);
    auto font = CffFontOf(parts);
    ASSERT_TRUE(font && font->cff);
    EXPECT_EQ(font->cff->glyphCount, 4);

    const auto& square = font->GetGlyphOutline(1);
    ASSERT_EQ(square.size(), 4u);
    EXPECT_EQ(square[0].start.x, 10);
    EXPECT_EQ(square[0].start.y, 20);
    EXPECT_EQ(square[0].end.x, 110);

    const auto& lines = font->GetGlyphOutline(2);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].start.x, 0);
    EXPECT_EQ(lines[0].start.y, 0);

    const auto& curve = font->GetGlyphOutline(3);
    ASSERT_EQ(curve.size(), 3u);  // two quadratic pieces and the closing line
    EXPECT_EQ(curve[0].quadratic, 1);
    EXPECT_TRUE(font->GetGlyphOutline(0).empty());
}

TEST(SwfCffFontTest, StackKeeps513Numbers) {
    Tests::CffFontParts parts;
    Cs cs;
    for (int i = 0; i < 520; ++i) cs.N(1);
    parts.charStrings.push_back(cs.Op(5).Op(14).bytes);
    auto font = CffFontOf(parts);
    ASSERT_TRUE(font);
    // 513 numbers make 256 pairs; plus the closing line.
    EXPECT_EQ(font->GetGlyphOutline(0).size(), 257u);
}

TEST(SwfCffFontTest, SubroutineBiasFollowsTheRoutineCount) {
    for (int count : {1239, 1240}) {
        Tests::CffFontParts parts;
        std::vector<Tests::CffBytes> subrs;
        for (int i = 0; i < count; ++i) subrs.push_back(Cs().N(i + 1).N(0).Op(5).Op(11).bytes);
        parts.localSubrs = subrs;
        parts.charStrings.push_back(Cs().N(0).N(0).Op(21).N(-107).Op(10).Op(14).bytes);
        auto font = CffFontOf(parts);
        ASSERT_TRUE(font);
        const auto& outline = font->GetGlyphOutline(0);
        ASSERT_FALSE(outline.empty()) << count;
        float expected = count == 1239 ? 1.0f : 1025.0f;  // routine 0, or routine 1024
        EXPECT_EQ(outline[0].end.x, expected) << count;
    }
}

TEST(SwfCffFontTest, ArithmeticOperators) {
    // Each glyph draws one line whose dx is the operator's result (+1000 so it is never 0).
    struct Case {
        Cs ops;
        float expected;
    };
    std::vector<Case> cases;
    cases.push_back({Cs().N(6).N(0).Esc(12), 0});                                 // div by zero
    cases.push_back({Cs().N(-4).Esc(26), 0});                                     // sqrt of a negative
    cases.push_back({Cs().Esc(23), 0.5f});                                        // random
    cases.push_back({Cs().N(7).N(2).Esc(11), 5});                                 // sub
    cases.push_back({Cs().N(1).N(2).N(3).N(4).Esc(22), 1});                       // ifelse: 3 <= 4 gives the first
    cases.push_back({Cs().N(9).N(3).Esc(20).N(3).Esc(21), 9});                    // put then get
    cases.push_back({Cs().N(40).Esc(21), 0});                                     // get outside the array
    cases.push_back({Cs().N(5).N(-3).Esc(29).Esc(10), 10});                       // index below 1 copies the top
    cases.push_back({Cs().N(1).N(2).N(3).N(3).N(1).Esc(30).Esc(18).Esc(18), 3});  // roll 1 2 3 -> 3 1 2
    Tests::CffFontParts parts;
    for (auto& c : cases) parts.charStrings.push_back(Cs(c.ops).N(1000).Esc(10).N(0).Op(5).Op(14).bytes);
    auto font = CffFontOf(parts);
    ASSERT_TRUE(font);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& outline = font->GetGlyphOutline(static_cast<std::int32_t>(i));
        ASSERT_FALSE(outline.empty()) << i;
        EXPECT_FLOAT_EQ(outline[0].end.x, 1000 + cases[i].expected) << i;
    }
}

TEST(SwfCffFontTest, NestingStopsAtDepthEleven) {
    // Global routine k draws a unit line, then calls routine k + 1.
    Tests::CffFontParts parts;
    for (int k = 0; k < 14; ++k) parts.globalSubrs.push_back(Cs().N(1).N(0).Op(5).N(k + 1 - 107).Op(29).Op(11).bytes);
    parts.charStrings.push_back(Cs().N(0).N(0).Op(21).N(-107).Op(29).Op(14).bytes);
    auto font = CffFontOf(parts);
    ASSERT_TRUE(font);
    // Routines run at depths 1 to 10: ten lines, then the closing line.
    EXPECT_EQ(font->GetGlyphOutline(0).size(), 11u);
}

TEST(SwfCffFontTest, HintMasksSkipTheirBytes) {
    Tests::CffFontParts parts;
    // 2 hstem pairs, 1 vstem pair (implicit through hintmask): 3 hints, one mask byte.
    parts.charStrings.push_back(
        Cs().N(0).N(10).N(20).N(10).Op(1).N(0).N(10).Op(19).Raw(0xFF).N(0).N(0).Op(21).N(5).N(5).Op(5).Op(14).bytes);
    // 9 hints: two mask bytes.
    Cs nine;
    for (int i = 0; i < 18; ++i) nine.N(1);
    parts.charStrings.push_back(nine.Op(18).Op(19).Raw(0xFF).Raw(0xFF).N(0).N(0).Op(21).N(5).N(5).Op(5).Op(14).bytes);
    auto font = CffFontOf(parts);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->GetGlyphOutline(0).size(), 2u);
    EXPECT_EQ(font->GetGlyphOutline(1).size(), 2u);
}

TEST(SwfCffFontTest, CidFontUsesTheSelectedFontDictSubroutines) {
    Tests::CffFontParts parts;
    for (int g = 0; g < 8; ++g) parts.charStrings.push_back(Cs().N(0).N(0).Op(21).N(-107).Op(10).Op(14).bytes);
    parts.fdSubrs = std::vector<std::optional<std::vector<Tests::CffBytes>>>{
        std::vector<Tests::CffBytes>{Cs().N(10).N(0).Op(5).Op(11).bytes},
        std::vector<Tests::CffBytes>{Cs().N(20).N(0).Op(5).Op(11).bytes}, std::nullopt};
    // Format 3: glyphs 0-4 -> FD 0, 5 -> FD 1, 6-7 -> FD 2; sentinel 8.
    parts.fdSelect = {3, 0, 3, 0, 0, 0, 0, 5, 1, 0, 6, 2, 0, 8};
    auto font = CffFontOf(parts);
    ASSERT_TRUE(font && font->cff);
    EXPECT_TRUE(font->cff->isCidKeyed);
    EXPECT_EQ(font->cff->SelectFontDict(5), 1);
    EXPECT_EQ(font->GetGlyphOutline(0)[0].end.x, 10);
    EXPECT_EQ(font->GetGlyphOutline(5)[0].end.x, 20);
    EXPECT_TRUE(font->GetGlyphOutline(6).empty());  // no Private: no local subroutines
}

TEST(SwfCffFontTest, TruncatedOrHostileTablesFailTheFont) {
    Tests::CffFontParts parts;
    parts.globalSubrs.push_back(Cs().Op(11).bytes);
    parts.charStrings.push_back(Cs().Op(14).bytes);
    auto cff = Tests::BuildCff(parts);
    // Cut inside the Global Subr INDEX.
    std::size_t cut = 4 + Tests::CffIndex({{'T'}}).size() + 3;
    for (std::size_t length : {cut + 10, cut + 14}) {
        auto truncated = cff;
        truncated.resize(length);
        EXPECT_FALSE(OpenGlyphFont(Tests::CffFont(truncated, 1))) << length;
    }
    // offSize above 4 in the Name INDEX.
    auto wide = cff;
    wide[4 + 2] = 5;
    EXPECT_FALSE(OpenGlyphFont(Tests::CffFont(wide, 1)));
}

TEST(SwfCffFontTest, SubroutineLoopsStopAtTheWorkBudget) {
    // Routine 0 calls itself four times: 4^10 calls without a budget.
    Tests::CffFontParts parts;
    Cs loop;
    loop.N(1).N(1).Op(5);
    for (int i = 0; i < 4; ++i) loop.N(-107).Op(29);
    parts.globalSubrs.push_back(loop.Op(11).bytes);
    parts.charStrings.push_back(Cs().N(0).N(0).Op(21).N(-107).Op(29).Op(14).bytes);
    auto font = CffFontOf(parts);
    ASSERT_TRUE(font);
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(font->GetGlyphOutline(0).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

}  // namespace
}  // namespace Veltrane::Rendering

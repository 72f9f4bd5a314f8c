#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/StaticTextObject.h"
#include "tags/SwfFontCharacter.h"
#include "tags/SwfShapeData.h"
#include "tags/SwfTextCharacter.h"

using namespace Veltrane;
using namespace Veltrane::Display;
using Types::Matrix2D;
using Types::TwipsRect;
using Types::Vector2;

namespace {

Tags::SwfShapeEdge StaticTextLine(float x0, float y0, float x1, float y1, std::int32_t fill = 0) {
    Tags::SwfShapeEdge e;
    e.StartX = x0;
    e.StartY = y0;
    e.EndX = x1;
    e.EndY = y1;
    e.ControlX = (x0 + x1) * 0.5f;
    e.ControlY = (y0 + y1) * 0.5f;
    e.FillStyle1 = fill;
    return e;
}

Tags::SwfShapeEdge StaticTextCurve(float x0, float y0, float cx, float cy, float x1, float y1) {
    Tags::SwfShapeEdge e = StaticTextLine(x0, y0, x1, y1);
    e.ControlX = cx;
    e.ControlY = cy;
    e.IsCurve = true;
    return e;
}

void AddStaticTextSquare(Tags::SwfShapeData& shape, float x0, float y0, float x1, float y1, std::int32_t fill = 0) {
    shape.Edges.push_back(StaticTextLine(x0, y0, x1, y0, fill));
    shape.Edges.push_back(StaticTextLine(x1, y0, x1, y1, fill));
    shape.Edges.push_back(StaticTextLine(x1, y1, x0, y1, fill));
    shape.Edges.push_back(StaticTextLine(x0, y1, x0, y0, fill));
}

std::shared_ptr<Tags::SwfGlyph> StaticTextGlyph(std::shared_ptr<Tags::SwfShapeData> shape) {
    shape->ShapeBounds = shape->ComputeBounds();
    auto glyph = std::make_shared<Tags::SwfGlyph>();
    glyph->Shape = std::move(shape);
    return glyph;
}

// Em square 1024, glyphs above the baseline (negative y).
// Glyph 0: an O, ring 0..1024 with the counter 256..768.
// Glyph 1: a D, a straight stem at x 0 closed by a curve bulging to x 512 at y -512.
std::shared_ptr<Tags::SwfFontCharacter> StaticTextFont() {
    auto font = std::make_shared<Tags::SwfFontCharacter>();
    font->Id = 1;
    font->EmSize = 1024.0f;
    auto ring = std::make_shared<Tags::SwfShapeData>();
    AddStaticTextSquare(*ring, 0, -1024, 1024, 0);
    AddStaticTextSquare(*ring, 256, -768, 768, -256);
    font->Glyphs.push_back(StaticTextGlyph(ring));
    auto d = std::make_shared<Tags::SwfShapeData>();
    d->Edges.push_back(StaticTextLine(0, 0, 0, -1024));
    d->Edges.push_back(StaticTextCurve(0, -1024, 1024, -512, 0, 0));
    font->Glyphs.push_back(StaticTextGlyph(d));
    return font;
}

std::uint64_t StaticTextEntry(std::int32_t index, std::int32_t advance) {
    return static_cast<std::uint32_t>(index) | (static_cast<std::uint64_t>(static_cast<std::uint32_t>(advance)) << 32);
}

// Record 0: font 1 at height 512 (scale 0.5), pen (100, 1000): O at x 100, D at x 700.
// Record 1: same font, pen (100, 2000): entries -1 and 99 are skipped, then an O at x 1300.
std::shared_ptr<Tags::SwfTextCharacter> StaticTextCharacter(const Matrix2D& textMatrix = {}) {
    auto text = std::make_shared<Tags::SwfTextCharacter>();
    text->Id = 5;
    text->Bounds = {-4000, 4000, -4000, 4000};
    text->Matrix = textMatrix;
    auto first = std::make_shared<Tags::SwfTextRecord>();
    first->HasFont = true;
    first->FontId = 1;
    first->TextHeight = 512;
    first->HasXOffset = true;
    first->XOffset = 100;
    first->HasYOffset = true;
    first->YOffset = 1000;
    first->Glyphs = {StaticTextEntry(0, 600), StaticTextEntry(1, 600)};
    auto second = std::make_shared<Tags::SwfTextRecord>();
    second->HasXOffset = true;
    second->XOffset = 100;
    second->HasYOffset = true;
    second->YOffset = 2000;
    second->Glyphs = {StaticTextEntry(-1, 600), StaticTextEntry(99, 600), StaticTextEntry(0, 600)};
    text->Records = {first, second};
    return text;
}

struct StaticTextFixture {
    std::unique_ptr<StaticTextObject> object = std::make_unique<StaticTextObject>();
    std::shared_ptr<Tags::SwfFontCharacter> font = StaticTextFont();
    int resolverCalls = 0;

    explicit StaticTextFixture(const Matrix2D& textMatrix = {}) {
        object->movieId = 7;
        object->textCharacter = StaticTextCharacter(textMatrix);
        object->fontResolver = [this](std::int32_t movie, std::uint16_t id) -> std::shared_ptr<Tags::SwfFontCharacter> {
            ++resolverCalls;
            return movie == 7 && id == 1 ? font : nullptr;
        };
    }
};

Vector2 StaticTextApply(const Matrix2D& m, Vector2 p) {
    return Vector2{m.a * p.x + m.c * p.y + m.tx, m.b * p.x + m.d * p.y + m.ty};
}

}  // namespace

TEST(StaticTextObjectTest, ShapeHitTestOverGlyphs) {
    struct Point {
        const char* name;
        Vector2 text;  // in text space
        bool hit;
    };
    const Point points[] = {
        {"O stroke", {150, 700}, true},
        {"O counter", {356, 744}, false},
        {"O right stroke", {600, 900}, true},
        {"gap between O and D", {650, 700}, false},
        {"D inside the curve", {900, 744}, true},
        {"D beyond the curve, inside its bounds", {1000, 744}, false},
        {"below the baseline", {150, 1010}, false},
        {"skipped entry's place", {150, 1700}, false},
        {"second O stroke after the skipped entries", {1350, 1700}, true},
        {"second O counter", {1556, 1744}, false},
    };
    struct Transform {
        const char* name;
        Matrix2D object;
        Matrix2D text;
    };
    const Transform transforms[] = {
        {"identity", {}, {}},
        {"object scaled and moved", {2, 0, 0, 2, 1000, 500}, {}},
        {"text matrix moved and scaled", {}, {1.5f, 0, 0, 0.5f, 50, -30}},
        {"object rotated, text skewed", {0, 1, -1, 0, 300, 0}, {1, 0, 0.25f, 1, -20, 10}},
    };
    for (const Transform& t : transforms) {
        StaticTextFixture fixture(t.text);
        fixture.object->SetMatrix(t.object);
        for (const Point& p : points) {
            SCOPED_TRACE(std::string(t.name) + ": " + p.name);
            const Vector2 stage = StaticTextApply(t.object, StaticTextApply(t.text, p.text));
            EXPECT_EQ(fixture.object->HitTestContent(true, stage), p.hit);
            // Every point lies inside the text's bounds.
            EXPECT_TRUE(fixture.object->HitTestContent(false, stage));
        }
        EXPECT_EQ(fixture.resolverCalls, 1) << t.name;
    }
}

TEST(StaticTextObjectTest, BoundsTestIsInclusive) {
    StaticTextFixture fixture;
    fixture.object->textCharacter->Bounds = {0, 3000, 0, 3000};
    struct Case {
        Vector2 point;
        bool hit;
    };
    const Case cases[] = {
        {{3000, 3000}, true}, {{0, 0}, true}, {{3001, 3000}, false}, {{3000, 3001}, false}, {{-1, 10}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fixture.object->HitTestContent(false, c.point), c.hit) << c.point.x << "," << c.point.y;
        // Outside the bounds the shape test is never reached.
        if (!c.hit) {
            EXPECT_FALSE(fixture.object->HitTestContent(true, c.point));
        }
    }
    EXPECT_EQ(fixture.resolverCalls, 0);

    fixture.object->textCharacter->Bounds = TwipsRect::Empty;
    EXPECT_FALSE(fixture.object->HitTestContent(false, Vector2{0, 0}));
}

TEST(StaticTextObjectTest, AdvancedRendererTextHitsByBounds) {
    StaticTextFixture fixture;
    fixture.object->textCharacter->UseFlashType = true;
    EXPECT_TRUE(fixture.object->HitTestContent(true, Vector2{356, 744}));  // the O's counter
    EXPECT_TRUE(fixture.object->HitTestContent(true, Vector2{-3999, 3999}));
    EXPECT_FALSE(fixture.object->HitTestContent(true, Vector2{4001, 0}));
}

TEST(StaticTextObjectTest, DegenerateMatricesNeverHitWithTheShapeFlag) {
    StaticTextFixture zeroText(Matrix2D{0, 0, 0, 0, 0, 0});
    EXPECT_FALSE(zeroText.object->HitTestContent(true, Vector2{150, 700}));
    EXPECT_TRUE(zeroText.object->HitTestContent(false, Vector2{150, 700}));

    // A zero-scale object collapses its bounds onto its position.
    StaticTextFixture zeroObject;
    zeroObject.object->SetMatrix(Matrix2D{0, 0, 0, 0, 100, 100});
    EXPECT_TRUE(zeroObject.object->HitTestContent(false, Vector2{100, 100}));
    EXPECT_FALSE(zeroObject.object->HitTestContent(true, Vector2{100, 100}));

    StaticTextObject empty;
    EXPECT_FALSE(empty.HitTestContent(false, Vector2{0, 0}));
    EXPECT_TRUE(empty.GetLocalBounds().IsEmpty());
    EXPECT_STREQ(empty.GetClassName(), "StaticTextObject");
}

TEST(StaticTextObjectTest, MissingFontsAreAskedForAgain) {
    StaticTextFixture fixture;
    auto found = fixture.font;
    fixture.font = nullptr;
    EXPECT_FALSE(fixture.object->HitTestContent(true, Vector2{150, 700}));
    const int afterFirst = fixture.resolverCalls;
    EXPECT_GE(afterFirst, 1);
    EXPECT_EQ(fixture.object->GetFont(1), nullptr);
    EXPECT_EQ(fixture.resolverCalls, afterFirst + 1);

    fixture.font = found;
    EXPECT_TRUE(fixture.object->HitTestContent(true, Vector2{150, 700}));
    const int afterFound = fixture.resolverCalls;
    EXPECT_EQ(fixture.object->GetFont(1), found);
    EXPECT_TRUE(fixture.object->HitTestContent(true, Vector2{150, 700}));
    EXPECT_EQ(fixture.resolverCalls, afterFound);

    StaticTextObject noResolver;
    EXPECT_EQ(noResolver.GetFont(1), nullptr);
}

TEST(StaticTextObjectTest, FontsWithoutEmSizeAreSkipped) {
    StaticTextFixture fixture;
    fixture.font->EmSize = 0.0f;
    EXPECT_FALSE(fixture.object->HitTestContent(true, Vector2{150, 700}));
}

TEST(StaticTextObjectTest, GlyphContainsPointUsesEvenOddOverFilledEdges) {
    Tags::SwfShapeData nested;
    AddStaticTextSquare(nested, 0, 0, 100, 100);
    AddStaticTextSquare(nested, 20, 20, 80, 80);  // same direction: non-zero would fill it
    EXPECT_TRUE(StaticTextObject::GlyphContainsPoint(nested, Vector2{10, 50}));
    EXPECT_FALSE(StaticTextObject::GlyphContainsPoint(nested, Vector2{50, 50}));
    EXPECT_FALSE(StaticTextObject::GlyphContainsPoint(nested, Vector2{150, 50}));

    Tags::SwfShapeData unfilled;
    AddStaticTextSquare(unfilled, 0, 0, 100, 100, -1);
    EXPECT_FALSE(StaticTextObject::GlyphContainsPoint(unfilled, Vector2{50, 50}));

    // A curve whose y is constant along it never crosses; a point level with a
    // curve's turning point touches it without crossing.
    Tags::SwfShapeData flat;
    flat.Edges.push_back(StaticTextCurve(0, 10, 50, 10, 100, 10));
    EXPECT_FALSE(StaticTextObject::GlyphContainsPoint(flat, Vector2{-5, 10}));
    Tags::SwfShapeData bump;
    bump.Edges.push_back(StaticTextCurve(0, 0, 50, 100, 100, 0));  // turns at y 50
    EXPECT_FALSE(StaticTextObject::GlyphContainsPoint(bump, Vector2{-5, 50}));
    EXPECT_FALSE(StaticTextObject::GlyphContainsPoint(bump, Vector2{-5, 25}));  // crosses twice
    EXPECT_TRUE(StaticTextObject::GlyphContainsPoint(bump, Vector2{50, 25}));   // crosses once, to the right
}

TEST(StaticTextObjectTest, SelectionChangesBumpTheVersionOnce) {
    StaticTextObject text;
    EXPECT_FALSE(text.selectedGlyphs);
    text.SetGlyphSelected(2, false);  // nothing selected yet
    text.SetGlyphSelected(-1, true);
    EXPECT_EQ(text.selectionVersion, 0);
    EXPECT_FALSE(text.selectedGlyphs);

    text.SetGlyphSelected(3, true);
    text.SetGlyphSelected(3, true);
    EXPECT_EQ(text.selectionVersion, 1);
    ASSERT_TRUE(text.selectedGlyphs);
    EXPECT_EQ(text.selectedGlyphs->count(3), 1u);

    text.SetGlyphSelected(4, false);
    EXPECT_EQ(text.selectionVersion, 1);
    text.SetGlyphSelected(3, false);
    EXPECT_EQ(text.selectionVersion, 2);
    EXPECT_TRUE(text.selectedGlyphs->empty());

    // Opaque yellow until a script picks a colour.
    EXPECT_EQ(text.selectionColor, (Types::Color32{255, 255, 0, 255}));
    text.SetSelectionColor(0x00FF00);
    text.SetSelectionColor(0x00FF00);
    EXPECT_EQ(text.selectionVersion, 3);
    EXPECT_EQ(text.selectionColor, (Types::Color32{0, 255, 0, 255}));
    text.SetSelectionColor(0xAB00FF00u);  // bits above 23 are ignored
    EXPECT_EQ(text.selectionVersion, 3);
    text.SetSelectionColor(0x123456);
    EXPECT_EQ(text.selectionColor, (Types::Color32{0x12, 0x34, 0x56, 255}));
    EXPECT_EQ(text.selectionVersion, 4);
}

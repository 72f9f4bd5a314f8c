#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/SwfTextSelectionView.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "display/TextFieldObject.h"
#include "tags/SwfFontCharacter.h"
#include "tests/core/CoreTestSupport.h"

namespace Veltrane::CoreTesting {
namespace {

using Core::SwfRuntime;
using Core::TextSelectionRect;

// An embedded font of 1024 units: letters and '*' half an em wide, ascent
// 768 and descent 256. At 12 pixels a letter is 6 pixels wide and a line
// 12 pixels tall; the fields add 2 pixels of leading.
constexpr float kAdvance = 6;

std::shared_ptr<Tags::SwfFontCharacter> HalfEmFont() {
    auto font = std::make_shared<Tags::SwfFontCharacter>();
    font->EmSize = 1024;
    font->HasLayout = true;
    font->Ascent = 768;
    font->Descent = 256;
    auto add = [&](char16_t c) {
        auto glyph = std::make_shared<Tags::SwfGlyph>();
        glyph->Advance = 512;
        font->CodeTable.Set(c, static_cast<std::uint32_t>(font->Glyphs.size()));
        font->Glyphs.push_back(glyph);
    };
    for (char16_t c = u'a'; c <= u'z'; ++c) add(c);
    add(u'*');
    return font;
}

class TextSelectionViewFixture : public ::testing::Test {
protected:
    void SetUp() override {
        rt()->Load(SimpleMovie(8), Core::SwfQuality::High, false, false);
        field = MakeField(10, 0, 0, 200, 40);
        ASSERT_NE(field, nullptr);
    }
    // A focused two-line input field in the half-em font.
    Display::TextFieldObject* MakeField(std::int32_t depth, float x, float y, float width, float height) {
        Display::TextFieldObject* made =
            rt()->CreateScriptTextField(rt()->rootClip, u"field", depth, x, y, width, height);
        if (made == nullptr) return nullptr;
        field = made;
        field->isInput = true;
        field->selectable = true;
        field->multiline = true;
        field->leading = 40;
        field->embedFonts = true;
        field->fontCharacter = HalfEmFont();
        field->fontHeight = 240;
        field->SetText(u"abcd\refgh");
        rt()->stage->SetFocus(field, true);
        return field;
    }
    SwfRuntime* rt() { return holder.runtime; }
    const Core::TextFieldSelectionView* Select(std::int32_t begin, std::int32_t end) {
        rt()->SetTextFieldSelection(field, begin, end);
        return views.Build(*rt(), field);
    }

    RuntimeHolder holder;
    Display::TextFieldObject* field = nullptr;
    Core::SwfTextSelectionView views;
};

void ExpectRect(const TextSelectionRect& r, float x, float y, float w, float h, const std::string& what) {
    EXPECT_FLOAT_EQ(r.x, x) << what;
    EXPECT_FLOAT_EQ(r.y, y) << what;
    EXPECT_FLOAT_EQ(r.width, w) << what;
    EXPECT_FLOAT_EQ(r.height, h) << what;
}

TEST_F(TextSelectionViewFixture, SelectionAcrossTwoLinesGivesOneRectanglePerLine) {
    const Core::TextFieldSelectionView* view = Select(2, 7);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->begin, 2);
    EXPECT_EQ(view->end, 7);
    EXPECT_FALSE(view->caretPresent);
    EXPECT_EQ(view->highlightColor, (Types::Color32{0, 0, 0, 255}));
    ASSERT_EQ(view->rects.size(), 2u);
    // The first line's rectangle runs on over the leading to the next line's top.
    ExpectRect(view->rects[0], 2 + 2 * kAdvance, 2, 2 * kAdvance, 14, "first line");
    ExpectRect(view->rects[1], 2, 16, 2 * kAdvance, 12, "second line");
}

TEST_F(TextSelectionViewFixture, SelectionEndingAtALineBreakStopsAtTheLineText) {
    const Core::TextFieldSelectionView* view = Select(1, 4);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->rects.size(), 1u);
    ExpectRect(view->rects[0], 2 + kAdvance, 2, 3 * kAdvance, 12, "ends on its line");
    // Only the break itself selected: nothing to highlight.
    EXPECT_EQ(Select(4, 5), nullptr);
}

TEST_F(TextSelectionViewFixture, CaretIsOnePixelWideAtTheInsertionPoint) {
    struct Case {
        std::int32_t caret;
        float x, y;
    };
    const std::vector<Case> cases = {
        {0, 2, 2},                  // start
        {2, 2 + 2 * kAdvance, 2},   // middle of the first line
        {4, 2 + 4 * kAdvance, 2},   // before the break: still the first line
        {5, 2, 16},                 // after the break
        {9, 2 + 4 * kAdvance, 16},  // end of the text
    };
    for (const Case& c : cases) {
        const Core::TextFieldSelectionView* view = Select(c.caret, c.caret);
        ASSERT_NE(view, nullptr) << c.caret;
        EXPECT_TRUE(view->rects.empty());
        ASSERT_TRUE(view->caretPresent) << c.caret;
        ExpectRect(view->caret, c.x, c.y, 1, 12, "caret " + std::to_string(c.caret));
    }
}

TEST_F(TextSelectionViewFixture, CaretTakesTheColourOfTheCharacterBeforeIt) {
    field->textColorRgba = {200, 10, 20, 255};
    const Core::TextFieldSelectionView* view = Select(3, 3);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->caretColor, (Types::Color32{200, 10, 20, 255}));
}

TEST_F(TextSelectionViewFixture, CaretBlinksAndShowsAgainAfterAMove) {
    ASSERT_NE(Select(1, 1), nullptr);
    rt()->caretClock += 0.6;  // second half of the blink second
    EXPECT_EQ(views.Build(*rt(), field), nullptr);
    rt()->caretClock += 0.5;
    EXPECT_NE(views.Build(*rt(), field), nullptr);
    rt()->caretClock += 0.45;
    EXPECT_EQ(views.Build(*rt(), field), nullptr);
    // A move restarts the blink: the caret shows at once.
    const Core::TextFieldSelectionView* view = Select(2, 2);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->caretPresent);
    // A selection shows while the caret would be hidden.
    rt()->caretClock += 0.7;
    view = Select(0, 2);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->caretPresent);
}

TEST_F(TextSelectionViewFixture, WhoGetsAView) {
    // Focused but not editable: a selection shows, a caret never.
    field->isInput = false;
    EXPECT_EQ(Select(1, 1), nullptr);
    EXPECT_NE(Select(1, 2), nullptr);
    // Neither selectable nor input: nothing.
    field->selectable = false;
    EXPECT_EQ(Select(1, 2), nullptr);
    field->selectable = true;
    field->isInput = true;
    // Unfocused: only with alwaysShowSelection, grey, without a caret.
    rt()->stage->SetFocus(nullptr, true);
    EXPECT_EQ(Select(1, 2), nullptr);
    field->alwaysShowSelection = true;
    EXPECT_EQ(Select(1, 1), nullptr);
    const Core::TextFieldSelectionView* view = Select(1, 2);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->highlightColor, (Types::Color32{0x55, 0x55, 0x55, 255}));
    EXPECT_FALSE(view->caretPresent);
}

TEST_F(TextSelectionViewFixture, ScrolledFieldMovesAndClipsTheGeometry) {
    // Three lines of 14 pixels in a box 18 pixels tall, scrolled by one line.
    field->SetTextBounds(Types::TwipsRect{0, 4000, 0, 360});
    field->SetText(u"a\rb\rc");
    field->SetScrollV(2);
    ASSERT_EQ(field->GetScrollV(), 2);
    const Core::TextFieldSelectionView* view = Select(0, 5);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->rects.size(), 2u);
    ExpectRect(view->rects[0], 2, 2, kAdvance, 14, "second line at the top");
    ExpectRect(view->rects[1], 2, 16, kAdvance, 2, "third line cut by the box");
    // A caret on the line scrolled away is not drawn.
    view = Select(0, 0);
    EXPECT_EQ(view, nullptr);
    view = Select(2, 2);
    ASSERT_NE(view, nullptr);
    ExpectRect(view->caret, 2, 2, 1, 12, "caret on the first visible line");
    EXPECT_EQ(Core::TextFieldCharIndexAtPoint(*field, 3, 5), 2);
    EXPECT_EQ(Core::TextFieldCharIndexAtPoint(*field, 3, -5), 0);
}

TEST_F(TextSelectionViewFixture, HorizontalScrollShiftsTheCaret) {
    field->multiline = false;
    field->SetTextBounds(Types::TwipsRect{0, 2000, 0, 800});
    field->SetText(u"abcdefghijklmnopqrstuvwxyz");
    field->SetScrollH(10);
    ASSERT_EQ(field->GetScrollH(), 10);
    const Core::TextFieldSelectionView* view = Select(5, 5);
    ASSERT_NE(view, nullptr);
    ExpectRect(view->caret, 2 + 5 * kAdvance - 10, 2, 1, 12, "scrolled caret");
    // Scrolled out on the left: no caret.
    EXPECT_EQ(Select(0, 0), nullptr);
    // A highlight reaching past the box is cut at its right edge.
    view = Select(10, 26);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->rects.size(), 1u);
    ExpectRect(view->rects[0], 2 + 10 * kAdvance - 10, 2, 100 - (2 + 10 * kAdvance - 10), 12, "cut at the right");
}

TEST_F(TextSelectionViewFixture, IndexUnderAPoint) {
    struct Case {
        float x, y;
        std::int32_t insertion, strict;
    };
    // Lines from y 2 and 16; letters from x 2, 8, 14, 20.
    const std::vector<Case> cases = {
        {2, 5, 0, 0},    {10, 5, 1, 1},      // left half of the second letter
        {12, 5, 2, 1},                       // right half
        {100, 5, 4, -1},                     // past the line: before its break
        {3, 20, 5, 5},   {100, 100, 9, -1},  // below the text: its end
        {3, -10, 0, -1}, {3, 15, 0, 0},      // the leading belongs to the line above
        {-5, 20, 5, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Core::TextFieldCharIndexAtPoint(*field, c.x, c.y), c.insertion) << c.x << "," << c.y;
        EXPECT_EQ(Core::TextFieldCharIndexAtPoint(*field, c.x, c.y, true), c.strict) << c.x << "," << c.y;
    }
}

TEST_F(TextSelectionViewFixture, EmptyFieldShowsItsCaret) {
    field->SetText(u"");
    const Core::TextFieldSelectionView* view = Select(0, 0);
    ASSERT_NE(view, nullptr);
    ExpectRect(view->caret, 2, 2, 1, 12, "empty field");
}

TEST_F(TextSelectionViewFixture, PasswordFieldsAreMeasuredAsShown) {
    field->password = true;
    const Core::TextFieldSelectionView* view = Select(0, 2);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->rects.size(), 1u);
    ExpectRect(view->rects[0], 2, 2, 2 * kAdvance, 12, "two asterisks");
}

TEST_F(TextSelectionViewFixture, NegativeSizesMirrorSelectionAndHitsLikeTheDrawnBox) {
    // A negative script size draws the box on the other side of the field's
    // origin; selection, the index under a point and the pointer follow it.
    struct Case {
        float width, height;
        float dx, dy;  // the drawn box's top left corner, local pixels
    };
    const Case cases[] = {{200, 40, 0, 0}, {-200, 40, -200, 0}, {200, -40, 0, -40}, {-200, -40, -200, -40}};
    constexpr float kX = 300, kY = 200;  // the field's origin on the stage, pixels
    Display::TextFieldObject* previous = field;
    std::int32_t depth = 20;
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.width) + " x " + std::to_string(c.height);
        previous->SetVisible(false);
        ASSERT_NE(MakeField(depth++, kX, kY, c.width, c.height), nullptr);
        previous = field;

        const Core::TextFieldSelectionView* view = Select(2, 7);
        ASSERT_NE(view, nullptr) << what;
        ASSERT_EQ(view->rects.size(), 2u) << what;
        ExpectRect(view->rects[0], c.dx + 2 + 2 * kAdvance, c.dy + 2, 2 * kAdvance, 14, what + " first line");
        ExpectRect(view->rects[1], c.dx + 2, c.dy + 16, 2 * kAdvance, 12, what + " second line");
        view = Select(5, 5);
        ASSERT_NE(view, nullptr) << what;
        ASSERT_TRUE(view->caretPresent) << what;
        ExpectRect(view->caret, c.dx + 2, c.dy + 16, 1, 12, what + " caret");
        EXPECT_EQ(Core::TextFieldCharIndexAtPoint(*field, c.dx + 10, c.dy + 5, true), 1) << what;
        EXPECT_EQ(Core::TextFieldCharIndexAtPoint(*field, c.dx + 3, c.dy + 20, true), 5) << what;

        // Stage twips of a point inside the drawn box, and of one inside the
        // unmirrored box, where nothing is drawn.
        const Types::Vector2 inside{(kX + c.dx + 100) * 20, (kY + c.dy + 20) * 20};
        EXPECT_EQ(rt()->ResolvePointerTargetAtPoint(inside), field) << what;
        EXPECT_TRUE(field->HitTestPoint(true, inside)) << what;
        if (c.dx != 0 || c.dy != 0) {
            const Types::Vector2 unmirrored{(kX + 100) * 20, (kY + 20) * 20};
            EXPECT_NE(rt()->ResolvePointerTargetAtPoint(unmirrored), field) << what;
            EXPECT_FALSE(field->HitTestPoint(true, unmirrored)) << what;
        }
    }
}

}  // namespace
}  // namespace Veltrane::CoreTesting

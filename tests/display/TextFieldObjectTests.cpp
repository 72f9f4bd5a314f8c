#include "display/TextFieldObject.h"

#include "base/GcHeap.h"
#include "base/GcTracer.h"
#include "display/FlashTextModel.h"
#include "display/TextLayout.h"
#include "tags/SwfTextCharacter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <vector>

using namespace Veltrane;
using namespace Veltrane::Display;

// Starts and ends with an empty live-field list.
class TextFieldObjectTest : public ::testing::Test {
protected:
    void SetUp() override { TextFieldObject::TakeLiveFields(); }
    void TearDown() override { TextFieldObject::TakeLiveFields(); }

    static std::unique_ptr<TextFieldObject> NewField() { return std::make_unique<TextFieldObject>(); }
};

namespace {

std::shared_ptr<Tags::SwfEditTextCharacter> TextFieldTestCharacter(bool autoSize, bool wasStatic) {
    auto character = std::make_shared<Tags::SwfEditTextCharacter>();
    character->AutoSize = autoSize;
    character->WasStatic = wasStatic;
    return character;
}

std::shared_ptr<TextFieldObject::HtmlSpan> TextFieldTestSpan(std::int32_t start, std::int32_t end,
                                                             std::optional<std::u16string> url,
                                                             std::optional<std::u16string> target) {
    auto span = std::make_shared<TextFieldObject::HtmlSpan>();
    span->start = start;
    span->end = end;
    span->url = std::move(url);
    span->target = std::move(target);
    return span;
}

}  // namespace

TEST_F(TextFieldObjectTest, NewFieldStartsAsTimes12BlackSelectableStaticText) {
    auto field = NewField();
    EXPECT_STREQ(field->GetClassName(), "TextFieldObject");
    EXPECT_EQ(field->fontName, u"Times New Roman");
    EXPECT_EQ(field->fontHeight, 240);
    EXPECT_EQ(field->textColorRgba, (Color32{0, 0, 0, 255}));
    EXPECT_TRUE(field->selectable);
    EXPECT_FALSE(field->isInput);
    EXPECT_FALSE(field->border);
    EXPECT_EQ(field->borderColor, (Color32{0, 0, 0, 255}));
    EXPECT_FALSE(field->background);
    EXPECT_EQ(field->backgroundColor, (Color32{255, 255, 255, 255}));
    EXPECT_EQ(field->autoSize, u"none");
    EXPECT_FALSE(field->layoutValid);
    EXPECT_TRUE(field->renderDirty);
    EXPECT_EQ(field->gridFitType, 1);
    EXPECT_EQ(field->fontContextId, -1);
    EXPECT_EQ(field->display, u"block");
    EXPECT_TRUE(field->mouseWheelEnabled);
    EXPECT_EQ(field->textBounds, (TwipsRect{0, 0, 0, 0}));
    EXPECT_EQ(field->layoutResults.cachedIndex, -1);
    EXPECT_EQ(field->layoutResults.lineCount, 1);
    EXPECT_EQ(field->renderRunCache.formatVersion, -1);
    EXPECT_EQ(field->htmlAssignmentCache.formatVersion, -1);
    EXPECT_FALSE(field->registeredLive);
    EXPECT_TRUE(field->IsInteractive());
}

TEST_F(TextFieldObjectTest, DefaultFormatOfANewFieldSetsEveryField) {
    auto field = NewField();
    field->kerning = true;  // the default format never kerns
    auto format = field->BuildDefaultFormat();
    EXPECT_EQ(format->font, u"Times New Roman");
    EXPECT_EQ(format->size, 12.0);
    EXPECT_EQ(format->color, 0);
    EXPECT_EQ(format->align, u"left");
    EXPECT_EQ(format->bold, false);
    EXPECT_EQ(format->italic, false);
    EXPECT_EQ(format->underline, false);
    EXPECT_EQ(format->leftMargin, 0.0);
    EXPECT_EQ(format->rightMargin, 0.0);
    EXPECT_EQ(format->indent, 0.0);
    EXPECT_EQ(format->blockIndent, 0.0);
    EXPECT_EQ(format->kerning, false);
    EXPECT_EQ(format->leading, 0.0);
    EXPECT_EQ(format->letterSpacing, 0.0);
    EXPECT_EQ(format->tabStops, FlashTextFormat::EmptyTabStops());
    EXPECT_EQ(format->bullet, false);
    EXPECT_EQ(format->url, u"");
    EXPECT_EQ(format->target, u"");
    EXPECT_EQ(format->display, u"block");
}

TEST_F(TextFieldObjectTest, DefaultFormatTakesTheFieldsProperties) {
    auto field = NewField();
    field->fontName.clear();
    field->fontHeight = 300;
    field->textColorRgba = Color32{0x12, 0x34, 0x56, 0x78};
    field->bold = true;
    field->underline = true;
    field->leftMargin = 40;
    field->rightMargin = 7;
    field->blockIndent = 60;
    field->leading = -20;
    field->letterSpacing = 1.5f;
    field->bullet = true;
    field->url = u"http://a";
    field->tabStops = std::vector<std::int32_t>{20, 50};
    auto format = field->BuildDefaultFormat();
    EXPECT_EQ(format->font, u"Times New Roman");
    EXPECT_EQ(format->size, 15.0);
    EXPECT_EQ(format->color, 0x123456);
    EXPECT_EQ(format->bold, true);
    EXPECT_EQ(format->italic, false);
    EXPECT_EQ(format->underline, true);
    EXPECT_EQ(format->leftMargin, 2.0);
    EXPECT_EQ(format->rightMargin, static_cast<double>(7.0f * 0.05f));
    EXPECT_EQ(format->blockIndent, 3.0);
    EXPECT_EQ(format->leading, -1.0);
    EXPECT_EQ(format->letterSpacing, 1.5);
    EXPECT_EQ(format->bullet, true);
    EXPECT_EQ(format->url, u"http://a");
    EXPECT_EQ(format->target, u"");
    ASSERT_TRUE(format->tabStops);
    EXPECT_NE(format->tabStops, FlashTextFormat::EmptyTabStops());
    EXPECT_EQ(*format->tabStops, (std::vector<double>{1.0, 2.5}));

    field->letterSpacing = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(field->BuildDefaultFormat()->letterSpacing, 0.0);
}

TEST_F(TextFieldObjectTest, DefaultFormatRoundsTheIndentTiesToEven) {
    const struct {
        std::int32_t twips;
        double pixels;
    } cases[] = {{150, 8}, {130, 6}, {10, 0}, {30, 2}, {-10, 0}, {-30, -2}, {29, 1}, {31, 2}};
    auto field = NewField();
    for (const auto& c : cases) {
        field->indent = c.twips;
        EXPECT_EQ(field->BuildDefaultFormat()->indent, c.pixels) << c.twips;
    }
}

TEST_F(TextFieldObjectTest, DefaultFormatNamesTheAlignment) {
    const struct {
        std::uint8_t code;
        const char16_t* word;
    } cases[] = {{0, u"left"}, {1, u"right"}, {2, u"center"}, {3, u"justify"}, {4, u"left"}, {255, u"left"}};
    auto field = NewField();
    for (const auto& c : cases) {
        field->alignCode = c.code;
        EXPECT_EQ(field->BuildDefaultFormat()->align, c.word) << int(c.code);
    }
}

TEST_F(TextFieldObjectTest, SameRectangleTwiceInvalidatesOnce) {
    auto field = NewField();
    const TwipsRect rect{0, 2000, 0, 400};
    field->growLeft = true;
    field->growUp = true;
    field->hasPendingAutoSizeBounds = true;
    field->SetTextBounds(rect);
    EXPECT_EQ(field->textBounds, rect);
    EXPECT_FALSE(field->layoutValid);
    EXPECT_TRUE(field->renderDirty);
    EXPECT_FALSE(field->growLeft);
    EXPECT_FALSE(field->growUp);
    EXPECT_FALSE(field->hasPendingAutoSizeBounds);

    // As after a layout and a draw.
    field->layoutValid = true;
    field->renderDirty = false;
    field->layoutResults.cachedIndex = 4;
    field->SetTextBounds(rect);
    EXPECT_TRUE(field->layoutValid);
    EXPECT_FALSE(field->renderDirty);
    EXPECT_EQ(field->layoutResults.cachedIndex, 4);

    field->SetTextBounds(TwipsRect{0, 2000, 0, 401});
    EXPECT_FALSE(field->layoutValid);
    EXPECT_TRUE(field->renderDirty);
    EXPECT_EQ(field->layoutResults.cachedIndex, -1);
}

TEST_F(TextFieldObjectTest, KeepLayoutVariantRestoresTheLayoutState) {
    auto field = NewField();
    field->layoutValid = true;
    field->renderDirty = false;
    field->growUp = true;
    field->SetTextBoundsKeepLayout(TwipsRect{20, 40, 20, 40});
    EXPECT_EQ(field->textBounds, (TwipsRect{20, 40, 20, 40}));
    EXPECT_TRUE(field->layoutValid);
    EXPECT_TRUE(field->layoutResults.metricsValid);
    EXPECT_TRUE(field->renderDirty);
    EXPECT_FALSE(field->growUp);

    field->layoutValid = false;
    field->SetTextBoundsKeepLayout(TwipsRect{0, 40, 20, 40});
    EXPECT_FALSE(field->layoutValid);
    EXPECT_FALSE(field->layoutResults.metricsValid);
}

TEST_F(TextFieldObjectTest, OnlyAutoSizedFieldsRegisterAndOnlyOnce) {
    auto plain = NewField();
    plain->InvalidateLayout();
    EXPECT_FALSE(plain->registeredLive);
    EXPECT_TRUE(TextFieldObject::TakeLiveFields().empty());

    auto sized = NewField();
    sized->autoSize = u"left";
    sized->InvalidateLayout();
    sized->InvalidateLayout();
    sized->SetTextBounds(TwipsRect{0, 100, 0, 100});
    EXPECT_TRUE(sized->registeredLive);
    auto taken = TextFieldObject::TakeLiveFields();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0], sized.get());
    EXPECT_FALSE(sized->registeredLive);
    EXPECT_TRUE(TextFieldObject::TakeLiveFields().empty());

    // Taken fields queue again on their next change.
    sized->InvalidateLayout();
    EXPECT_EQ(TextFieldObject::TakeLiveFields().size(), 1u);
}

TEST_F(TextFieldObjectTest, DestroyedFieldLeavesTheLiveListSafely) {
    auto survivor = NewField();
    survivor->autoSize = u"center";
    auto doomed = NewField();
    doomed->autoSize = u"right";
    doomed->InvalidateLayout();
    survivor->InvalidateLayout();
    doomed.reset();
    auto taken = TextFieldObject::TakeLiveFields();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0], survivor.get());
}

TEST_F(TextFieldObjectTest, CollectedFieldLeavesTheLiveListSafely) {
    GcHeap& heap = GcHeap::Instance();
    TextFieldObject* survivor = TextFieldObject::Create();
    heap.Pin(survivor);
    survivor->autoSize = u"left";
    TextFieldObject* collected = TextFieldObject::Create();
    collected->autoSize = u"left";
    collected->InvalidateLayout();
    survivor->InvalidateLayout();
    // Nothing references the second field.
    heap.CollectNow(false);
    heap.CollectNow(false);
    auto taken = TextFieldObject::TakeLiveFields();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0], survivor);
    heap.Unpin(survivor);
}

TEST_F(TextFieldObjectTest, CharacterDecidesAutoSize) {
    auto field = NewField();
    field->autoSize = u"center";
    field->SetCharacter(TextFieldTestCharacter(false, false));
    EXPECT_EQ(field->autoSize, u"none");
    EXPECT_TRUE(TextFieldObject::TakeLiveFields().empty());

    field->layoutValid = true;
    field->SetCharacter(TextFieldTestCharacter(true, false));
    EXPECT_EQ(field->autoSize, u"left");
    EXPECT_FALSE(field->layoutValid);
    EXPECT_EQ(TextFieldObject::TakeLiveFields().size(), 1u);

    // A null character keeps the current autoSize.
    field->SetCharacter(nullptr);
    EXPECT_EQ(field->editTextCharacter, nullptr);
    EXPECT_EQ(field->autoSize, u"left");
}

TEST_F(TextFieldObjectTest, InteractivityFollowsSelectableLinksAndStaticOrigin) {
    const struct {
        bool selectable;
        bool link;
        bool hasCharacter;
        bool wasStatic;
        bool interactive;
    } cases[] = {
        {true, false, true, true, true},   {false, false, true, true, false},  {false, true, true, true, true},
        {false, false, true, false, true}, {false, false, false, false, true},
    };
    for (const auto& c : cases) {
        auto field = NewField();
        field->selectable = c.selectable;
        if (c.link) field->htmlSpans.push_back(TextFieldTestSpan(0, 1, u"x", std::nullopt));
        if (c.hasCharacter) field->SetCharacter(TextFieldTestCharacter(false, c.wasStatic));
        EXPECT_EQ(field->IsInteractive(), c.interactive) << c.selectable << c.link << c.hasCharacter << c.wasStatic;
    }
}

TEST_F(TextFieldObjectTest, NoLinkAtOrPastTheEndOfTheText) {
    auto field = NewField();
    field->text = u"abc";
    field->url = u"http://field";
    field->target = u"_self";
    std::optional<std::u16string> target = u"stale";
    EXPECT_FALSE(field->GetLinkAt(3, target));
    EXPECT_FALSE(target);
    target = u"stale";
    EXPECT_FALSE(field->GetLinkAt(-1, target));
    EXPECT_FALSE(target);
}

TEST_F(TextFieldObjectTest, FieldLinkCoversEveryUnitWithoutALinkOfItsOwn) {
    auto field = NewField();
    field->text = u"abcdef";
    field->url = u"http://field";
    field->target = u"_self";
    field->htmlSpans.push_back(TextFieldTestSpan(1, 3, u"", u"_top"));  // empty url: no link
    field->htmlSpans.push_back(TextFieldTestSpan(2, 4, u"http://span", u"_blank"));
    field->htmlSpans.push_back(TextFieldTestSpan(2, 5, u"http://later", std::nullopt));
    EXPECT_TRUE(field->HasLinks());

    const struct {
        std::int32_t index;
        const char16_t* url;
        const char16_t* target;
    } cases[] = {{0, u"http://field", u"_self"}, {1, u"http://field", u"_self"}, {2, u"http://span", u"_blank"},
                 {3, u"http://span", u"_blank"}, {4, u"http://later", nullptr},  {5, u"http://field", u"_self"}};
    for (const auto& c : cases) {
        std::optional<std::u16string> target;
        auto link = field->GetLinkAt(c.index, target);
        ASSERT_TRUE(link) << c.index;
        EXPECT_EQ(*link, c.url) << c.index;
        if (c.target == nullptr) {
            EXPECT_FALSE(target) << c.index;
        } else {
            ASSERT_TRUE(target) << c.index;
            EXPECT_EQ(*target, c.target) << c.index;
        }
    }

    field->url.reset();
    std::optional<std::u16string> target;
    EXPECT_FALSE(field->GetLinkAt(0, target));
    ASSERT_TRUE(target);  // the field's target is reported even without a link
    EXPECT_EQ(*target, u"_self");
}

TEST_F(TextFieldObjectTest, RunLinksOfACurrentModelComeFirst) {
    auto field = NewField();
    field->text = u"abc";
    field->htmlSpans.push_back(TextFieldTestSpan(0, 3, u"http://span", std::nullopt));
    field->model = std::make_shared<FlashTextModel>();
    field->model->SetText(u"abc");
    auto linked = std::make_shared<FlashTextFormat>();
    linked->url = u"http://run";
    linked->target = u"_parent";
    field->model->SetFormatOfRange(1, 2, linked);

    std::optional<std::u16string> target;
    auto link = field->GetLinkAt(1, target);
    ASSERT_TRUE(link);
    EXPECT_EQ(*link, u"http://run");
    EXPECT_EQ(target, u"_parent");
    link = field->GetLinkAt(0, target);
    ASSERT_TRUE(link);
    EXPECT_EQ(*link, u"http://span");

    // A model made for other text is not consulted.
    field->text = u"abd";
    link = field->GetLinkAt(1, target);
    ASSERT_TRUE(link);
    EXPECT_EQ(*link, u"http://span");
}

TEST_F(TextFieldObjectTest, HasLinksIgnoresEmptyAddresses) {
    auto field = NewField();
    EXPECT_FALSE(field->HasLinks());
    field->url = u"";
    field->htmlSpans.push_back(TextFieldTestSpan(0, 2, u"", u"_blank"));
    field->htmlSpans.push_back(TextFieldTestSpan(0, 2, std::nullopt, u"_blank"));
    field->htmlSpans.push_back(nullptr);
    EXPECT_FALSE(field->HasLinks());
    field->htmlSpans.push_back(TextFieldTestSpan(0, 0, u"http://x", std::nullopt));
    EXPECT_TRUE(field->HasLinks());
}

TEST_F(TextFieldObjectTest, TraceMarksTheStyleSheetObject) {
    auto field = NewField();
    auto sheet = NewField();  // any collected object will do
    field->styleSheetObject = sheet.get();
    std::vector<GcObject*> marked;
    GcTracer tracer([&](GcObject* object) { marked.push_back(object); });
    field->Trace(tracer);
    ASSERT_FALSE(marked.empty());
    EXPECT_EQ(marked.back(), sheet.get());
}

TEST_F(TextFieldObjectTest, EmptyFontRefIsOneNullReference) {
    const auto& first = TextLayout::EmptyFontRef();
    const auto& second = TextLayout::EmptyFontRef();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first, nullptr);
}

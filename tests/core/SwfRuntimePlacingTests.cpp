#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "display/ButtonObject.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "display/TextFieldObject.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/FakeSeams.h"

namespace Veltrane::CoreTesting {
namespace {

using Core::SwfQuality;
namespace Categories = Core::SwfDiagnosticCategories;

FakeScriptHost* g_host = nullptr;

// Installs a fake script host for every runtime loaded while it lives.
class ScriptHostScope {
public:
    ScriptHostScope() {
        Core::SwfRuntime::scriptMachineFactory = [](Core::SwfRuntime&) -> std::unique_ptr<Core::IScriptMachineHost> {
            auto host = std::make_unique<FakeScriptHost>();
            g_host = host.get();
            return host;
        };
    }
    ~ScriptHostScope() {
        Core::SwfRuntime::scriptMachineFactory = nullptr;
        g_host = nullptr;
    }
};

void DefineScalingGrid(SwfTagStream& tags, std::uint16_t id, const SwfRect& rect) {
    Testing::SwfByteWriter writer;
    writer.U16(id);
    writer.Rect(rect);
    tags.Tag(78, writer.Data());
}

Bytes MovieWithKinds() {
    SwfWriter writer(8);
    writer.DefineShape(1, SwfRect{0, 200, 0, 200}, SwfRgba{255, 0, 0, 255});
    SwfTagStream sprite;
    sprite.ShowFrame();
    sprite.ShowFrame();
    sprite.End();
    writer.DefineSprite(2, 2, sprite);
    DefineScalingGrid(writer, 2, SwfRect{100, 300, 40, 80});
    SwfTagStream inverted;
    inverted.ShowFrame();
    inverted.End();
    writer.DefineSprite(3, 1, inverted);
    DefineScalingGrid(writer, 3, SwfRect{300, 100, 40, 80});
    DefineEmptyFont(writer, 4, "Arial", false, false);
    writer.ShowFrame();
    writer.ShowFrame();
    writer.DefineShape(5, SwfRect{0, 10, 0, 10}, SwfRgba{});
    writer.ShowFrame();
    writer.End();
    return writer.Build();
}

TEST(SwfRuntimePlacing, ObjectsByCharacterKind) {
    RuntimeHolder runtime;
    auto timelines = std::make_shared<FakeTimelines>();
    runtime->timelines = timelines;
    runtime->Load(MovieWithKinds(), SwfQuality::High, false, false);

    Display::DisplayObject* shape = runtime->InstantiateFrom(nullptr, 1, nullptr, nullptr);
    ASSERT_NE(shape, nullptr);
    EXPECT_STREQ(shape->GetClassName(), "ShapeObject");

    Display::DisplayObject* sprite = runtime->InstantiateFrom(nullptr, 2, nullptr, nullptr);
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(sprite->AsMovieClip(), nullptr);
    EXPECT_EQ(timelines->FrameCount(*sprite->AsMovieClip()), 2);
    EXPECT_EQ(timelines->entries[sprite->AsMovieClip()].host, runtime->movieContexts[0]);
    // Scale-9 grid in pixels: x = xmin / 20, y = ymin / 20.
    ASSERT_TRUE(sprite->hasScale9Grid);
    EXPECT_EQ(sprite->scale9Grid, (Types::Rect{5.0f, 2.0f, 10.0f, 2.0f}));
    // An inverted grid keeps its corner and has no size.
    Display::DisplayObject* invertedGrid = runtime->InstantiateFrom(nullptr, 3, nullptr, nullptr);
    ASSERT_TRUE(invertedGrid->hasScale9Grid);
    EXPECT_EQ(invertedGrid->scale9Grid, (Types::Rect{15.0f, 2.0f, 0.0f, 0.0f}));

    // The root is bound to the main timeline.
    EXPECT_EQ(timelines->FrameCount(*runtime->rootClip), 3);
}

TEST(SwfRuntimePlacing, UnplaceableAndUndefinedCharactersAreReported) {
    RuntimeHolder runtime;
    runtime->Load(MovieWithKinds(), SwfQuality::High, false, false);

    EXPECT_EQ(runtime->InstantiateFrom(nullptr, 4, nullptr, nullptr), nullptr);
    EXPECT_EQ(runtime->InstantiateFrom(nullptr, 4, runtime->rootClip, nullptr), nullptr);
    EXPECT_EQ(runtime.diagnostics->IssueCount(Categories::Rendering,
                                              "Character 4 is a SwfFontCharacter, which cannot be placed."),
              1);

    EXPECT_EQ(runtime->InstantiateFrom(nullptr, 7, nullptr, nullptr), nullptr);
    EXPECT_EQ(runtime.diagnostics->IssueCount(Categories::Parser,
                                              "PlaceObject references character 7, which is not defined in main movie "
                                              "(unknown owner, unknown depth)."),
              1);
    auto place = std::make_shared<Tags::SwfPlaceCommand>();
    place->Depth = 3;
    runtime->rootClip->characterId = 0;
    EXPECT_EQ(runtime->InstantiateFrom(runtime->movieContexts[0], 8, runtime->rootClip, place), nullptr);
    EXPECT_EQ(runtime.diagnostics->IssueCount(Categories::Parser,
                                              "PlaceObject references character 8, which is not defined in main movie "
                                              "(symbol 0 at frame 1, depth 3)."),
              1);

    // An id waiting for its import is silent.
    runtime->movieContexts[0]->replacedIds.Add(9);
    EXPECT_EQ(runtime->InstantiateFrom(runtime->movieContexts[0], 9, nullptr, nullptr), nullptr);
    EXPECT_EQ(runtime.diagnostics->DistinctIssueCount(), 3);
}

TEST(SwfRuntimePlacing, CharactersDefinedInLaterFramesWaitForTheRoot) {
    ScriptHostScope scope;
    RuntimeHolder runtime;
    runtime.diagnostics->SetLevel(2);
    runtime->Load(MovieWithKinds(), SwfQuality::High, false, false);
    auto place = std::make_shared<Tags::SwfPlaceCommand>();
    place->Depth = 1;

    EXPECT_EQ(runtime->InstantiateFrom(nullptr, 5, nullptr, place), nullptr);
    EXPECT_EQ(runtime.diagnostics->IssueCount(Categories::Parser,
                                              "PlaceObject references character 5 before the root reaches its "
                                              "definition (frame 3); Flash places nothing."),
              1);
    // Without a place command (script attachment) the rule does not apply.
    EXPECT_NE(runtime->InstantiateFrom(nullptr, 5, nullptr, nullptr), nullptr);
    runtime->movieContexts[0]->NoteRootFrame(2);
    EXPECT_NE(runtime->InstantiateFrom(nullptr, 5, nullptr, place), nullptr);

    // Sprites run their init actions with the new clip.
    runtime->InstantiateFrom(nullptr, 2, nullptr, nullptr);
    EXPECT_EQ(g_host->initActionSprites, (std::vector<std::uint16_t>{2}));
}

TEST(SwfRuntimePlacing, SpriteOnlyClassesNeverPlayInActionScript3) {
    ScriptHostScope scope;
    SwfWriter writer(10);
    writer.FileAttributes(true);
    SwfTagStream two;
    two.ShowFrame();
    two.ShowFrame();
    two.End();
    writer.DefineSprite(2, 2, two);
    SwfTagStream one;
    one.ShowFrame();
    one.End();
    writer.DefineSprite(3, 1, one);
    writer.ShowFrame();
    writer.End();

    RuntimeHolder runtime;
    auto timelines = std::make_shared<FakeTimelines>();
    runtime->timelines = timelines;
    runtime->Load(writer.Build(), SwfQuality::High, false, false);
    g_host->avm1 = false;
    g_host->avm2 = true;
    g_host->spriteOnly = true;
    auto* twoFrames = runtime->InstantiateFrom(nullptr, 2, nullptr, nullptr)->AsMovieClip();
    auto* oneFrame = runtime->InstantiateFrom(nullptr, 3, nullptr, nullptr)->AsMovieClip();
    EXPECT_TRUE(timelines->entries[twoFrames].neverPlays);
    EXPECT_FALSE(timelines->entries[oneFrame].neverPlays);
}

TEST(SwfRuntimePlacing, ScriptMadeObjects) {
    RuntimeHolder runtime;
    auto timelines = std::make_shared<FakeTimelines>();
    runtime->timelines = timelines;
    runtime->Load(SimpleMovie(), SwfQuality::High, false, false);
    Display::MovieClip* root = runtime->rootClip;

    Display::MovieClip* empty = runtime->CreateEmptyMovieClip(root, u"holder", 5);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->parent, root);
    EXPECT_EQ(empty->depth, 5);
    EXPECT_EQ(empty->name.value_or(u""), u"holder");
    EXPECT_EQ(timelines->FrameCount(*empty), 1);
    EXPECT_EQ(runtime->CreateEmptyMovieClip(nullptr, u"x", 1), nullptr);

    struct SizeCase {
        float width;
        float height;
        std::int32_t twipsWidth;
        std::int32_t twipsHeight;
        bool growLeft = false;
        bool growUp = false;
    };
    const SizeCase cases[] = {
        {100.0f, 50.0f, 2000, 1000},
        {-100.0f, 50.0f, 2000, 1000, true, false},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f, 2147483647, 20},
        {1.0e9f, std::numeric_limits<float>::infinity(), 2147483647, 2147483647},
        {0.04f, -0.06f, 0, 1, false, true},
        {-std::numeric_limits<float>::infinity(), -2.0f, 2147483647, 40, true, true},
    };
    std::int32_t depth = 10;
    for (const SizeCase& c : cases) {
        Display::TextFieldObject* field =
            runtime->CreateScriptTextField(root, u"t", depth++, 3.0f, 4.0f, c.width, c.height);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->textBounds, (Types::TwipsRect{0, c.twipsWidth, 0, c.twipsHeight})) << c.width;
        EXPECT_EQ(field->growLeft, c.growLeft) << c.width;
        EXPECT_EQ(field->growUp, c.growUp) << c.height;
        EXPECT_EQ(field->matrix.tx, 60.0f);
        EXPECT_EQ(field->matrix.ty, 80.0f);
        EXPECT_TRUE(static_cast<bool>(field->fontResolver));
    }

    Display::MovieClip* scriptClip = runtime->CreateScriptClip();
    ASSERT_NE(scriptClip, nullptr);
    EXPECT_EQ(scriptClip->parent, nullptr);
    EXPECT_EQ(timelines->entries[scriptClip].host, runtime->movieContexts[0]);
}

}  // namespace
}  // namespace Veltrane::CoreTesting

namespace Veltrane::CoreTesting {
namespace {

TEST(SwfRuntimeEventWiring, PointerTargetsFocusAndVersions) {
    RuntimeHolder runtime;
    EXPECT_EQ(runtime->ResolvePointerTargetAtPoint(Types::Vector2{1, 1}), nullptr);
    EXPECT_EQ(runtime->ObjectSwfVersion(nullptr), 10);
    runtime->Load(SimpleMovie(7), SwfQuality::High, false, false);
    EXPECT_EQ(runtime->ObjectSwfVersion(runtime->rootClip), 7);
    // Nothing under a point far outside: the stage itself.
    EXPECT_EQ(runtime->ResolvePointerTargetAtPoint(Types::Vector2{-5000, -5000}), runtime->stage);

    Display::TextFieldObject* field = runtime->CreateScriptTextField(runtime->rootClip, u"t", 2, 0, 0, 10, 10);
    field->text = u"abc";
    runtime->PutCaretAtEnd(field);
    EXPECT_EQ(field->caretIndex, 3);

    runtime->stage->SetFocus(field, 0);
    runtime->HandleWindowFocus(true);
    EXPECT_TRUE(runtime->focusTracker.known);
    EXPECT_EQ(runtime->stage->focusedObject, field);
    runtime->HandleWindowFocus(false);
    EXPECT_EQ(runtime->stage->focusedObject, nullptr);
    EXPECT_FALSE(runtime->focusTracker.current);
    EXPECT_TRUE(runtime->focusTracker.lastDispatched);
}

}  // namespace
}  // namespace Veltrane::CoreTesting

namespace Veltrane::CoreTesting {
namespace {

TEST(EditTextPlacement, FlagsOfTheTagReachTheField) {
    SwfWriter writer(8);
    Testing::SwfByteWriter edit;
    edit.U16(4).Rect(SwfRect{0, 2000, 0, 400});
    edit.U8(0x80 | 0x08 | 0x02);  // HasText, ReadOnly, HasMaxLength
    edit.U8(0x10 | 0x08);         // NoSelect, Border
    edit.U16(12);                 // MaxLength
    edit.String("score");
    edit.String("hello");
    writer.Tag(37, edit.Data());
    Testing::SwfPlaceObject place;
    place.depth = 1;
    place.characterId = 4;
    writer.PlaceObject2(place);
    writer.ShowFrame();
    writer.End();
    RuntimeHolder holder;
    holder.runtime->Load(writer.Build(), SwfQuality::High, false, false);
    holder.runtime->Update(1.0f);
    ASSERT_EQ(holder.runtime->rootClip->children.size(), 1u);
    auto* field = dynamic_cast<Display::TextFieldObject*>(holder.runtime->rootClip->children.front());
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->border);
    EXPECT_TRUE(field->background);
    EXPECT_FALSE(field->selectable);
    EXPECT_FALSE(field->isInput);
    EXPECT_EQ(field->maxChars, 12);
    EXPECT_EQ(field->variable, std::optional<std::u16string>(u"score"));
    EXPECT_EQ(field->text, u"hello");
    EXPECT_EQ(field->leading, 0);
}

}  // namespace
}  // namespace Veltrane::CoreTesting

namespace Veltrane::CoreTesting {
namespace {

TEST(ButtonPlacement, StatesAreBuiltAndMissingLayersReported) {
    SwfWriter writer(8);
    writer.DefineShape(1, SwfRect{0, 200, 0, 200}, SwfRgba{255, 0, 0, 255});
    Testing::SwfByteWriter button;
    button.U16(5).U8(0).U16(0);
    button.U8(0x0F).U16(1).U16(1).U8(0).U8(0);  // shape 1 in every state
    button.U8(0x03).U16(7).U16(2).U8(0).U8(0);  // character 7 does not exist
    button.U8(0);
    writer.Tag(34, button.Data());
    Testing::SwfPlaceObject place;
    place.depth = 1;
    place.characterId = 5;
    writer.PlaceObject2(place);
    writer.ShowFrame();
    writer.End();
    RuntimeHolder holder;
    holder.runtime->Load(writer.Build(), SwfQuality::High, false, false);
    holder.runtime->Update(1.0f);
    ASSERT_EQ(holder.runtime->rootClip->children.size(), 1u);
    auto* object = dynamic_cast<Display::ButtonObject*>(holder.runtime->rootClip->children.front());
    ASSERT_NE(object, nullptr);
    for (auto* state : object->states) {
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->children.size(), 1u);
    }
    EXPECT_EQ(holder.diagnostics->IssueCount(
                  Categories::Rendering,
                  "Button layer character 7 (Up, Over) could not be instantiated; that button state renders empty."),
              2);  // once for each state that tried
    EXPECT_EQ(Core::SwfRuntime::ButtonStateNames(9), "Up, HitTest");
    EXPECT_EQ(Core::SwfRuntime::ButtonStateNames(0), "None");
    EXPECT_EQ(Core::SwfRuntime::ButtonStateNames(17), "17");
}

}  // namespace
}  // namespace Veltrane::CoreTesting

namespace Veltrane::CoreTesting {
namespace {

// DefineEditText with a font (id 4), optionally HTML and multiline.
Bytes EditTextMovie(std::uint8_t version, bool html, bool multiline, const std::string& text) {
    SwfWriter writer(version);
    DefineEmptyFont(writer, 4, "Arial", true, true);
    Testing::SwfByteWriter edit;
    edit.U16(9).Rect(SwfRect{0, 2000, 0, 400});
    edit.U8(static_cast<std::uint8_t>(0x80 | (multiline ? 0x20 : 0) | 0x01));  // HasText, Multiline, HasFont
    edit.U8(html ? 0x02 : 0x00);                                               // HTML
    edit.U16(4).U16(360);                                                      // font id, height
    edit.String("");                                                           // no variable
    edit.String(text);
    writer.Tag(37, edit.Data());
    Testing::SwfPlaceObject place;
    place.depth = 1;
    place.characterId = 9;
    writer.PlaceObject2(place);
    writer.ShowFrame();
    writer.End();
    return writer.Build();
}

Display::TextFieldObject* PlacedField(RuntimeHolder& holder, const Bytes& movie) {
    holder.runtime->Load(movie, SwfQuality::High, false, false);
    holder.runtime->Update(1.0f);
    if (holder.runtime->rootClip->children.size() != 1) return nullptr;
    return dynamic_cast<Display::TextFieldObject*>(holder.runtime->rootClip->children.front());
}

TEST(EditTextPlacement, FontIdGivesTheFieldItsFontNameAndStyle) {
    RuntimeHolder holder;
    Display::TextFieldObject* field = PlacedField(holder, EditTextMovie(8, false, false, "hi"));
    ASSERT_NE(field, nullptr);
    ASSERT_NE(field->fontCharacter, nullptr);
    EXPECT_EQ(field->fontCharacter->Id, 4);
    EXPECT_EQ(field->fontContextId, 0);
    EXPECT_EQ(field->fontName, u"Arial");
    EXPECT_TRUE(field->bold);
    EXPECT_TRUE(field->italic);
    EXPECT_EQ(field->fontHeight, 360);
}

TEST(EditTextPlacement, HtmlFieldsShowTheirTextAtOnceAndNeverTakeTheFontStyle) {
    RuntimeHolder holder;
    Display::TextFieldObject* field = PlacedField(holder, EditTextMovie(8, true, true, "<p>one</p><p>two</p>"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text, u"one\ntwo\n");
    EXPECT_EQ(field->fontName, u"Arial");
    EXPECT_FALSE(field->bold);
    EXPECT_FALSE(field->italic);
    EXPECT_FALSE(field->bullet);
}

TEST(EditTextPlacement, SingleLineHtmlKeepsBreaksOnlyBeforeSwf7) {
    struct Case {
        std::uint8_t version;
        std::u16string text;
    };
    for (const Case& c : {Case{6, u"a\nb\n"}, Case{8, u"ab"}}) {
        RuntimeHolder holder;
        Display::TextFieldObject* field =
            PlacedField(holder, EditTextMovie(c.version, true, false, "<p>a</p><p>b</p>"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text, c.text) << int(c.version);
    }
}

TEST(EditTextPlacement, HtmlListItemsSetTheBulletFlag) {
    RuntimeHolder holder;
    Display::TextFieldObject* field = PlacedField(holder, EditTextMovie(8, true, true, "<li>item</li>"));
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->bullet);
}

// A button whose layers hold itself, a pair holding each other, and a chain of
// twelve buttons each holding the next in eight layers (8^12 objects if built out).
TEST(ButtonPlacement, ButtonsInsideThemselvesOrMultiplyingChainsStopWithEmptyLayers) {
    auto defineButton = [](SwfWriter& writer, std::uint16_t id, std::uint16_t inner, int layers) {
        Testing::SwfByteWriter button;
        button.U16(id).U8(0).U16(0);
        button.U8(0x0F).U16(1).U16(1).U8(0).U8(0);  // shape 1 everywhere
        for (int i = 0; i < layers; ++i) button.U8(0x0F).U16(inner).U16(static_cast<std::uint16_t>(2 + i)).U8(0).U8(0);
        button.U8(0);
        writer.Tag(34, button.Data());
    };
    SwfWriter writer(8);
    writer.DefineShape(1, SwfRect{0, 200, 0, 200}, SwfRgba{255, 0, 0, 255});
    defineButton(writer, 5, 5, 1);
    defineButton(writer, 6, 7, 1);
    defineButton(writer, 7, 6, 1);
    for (std::uint16_t id = 20; id < 32; ++id) defineButton(writer, id, static_cast<std::uint16_t>(id + 1), 8);
    Testing::SwfPlaceObject place;
    for (std::uint16_t id : {5, 6, 20}) {
        place.depth = id;
        place.characterId = id;
        writer.PlaceObject2(place);
    }
    writer.ShowFrame();
    writer.End();
    RuntimeHolder holder;
    holder.runtime->Load(writer.Build(), SwfQuality::High, false, false);
    holder.runtime->Update(1.0f);
    ASSERT_EQ(holder.runtime->rootClip->children.size(), 3u);
    auto* self = dynamic_cast<Display::ButtonObject*>(holder.runtime->rootClip->children.front());
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->states[0]->children.size(), 1u);  // the shape; the layer holding itself stays empty
    auto* pair = dynamic_cast<Display::ButtonObject*>(holder.runtime->rootClip->children[1]);
    ASSERT_NE(pair, nullptr);
    ASSERT_EQ(pair->states[0]->children.size(), 2u);
    auto* inner = dynamic_cast<Display::ButtonObject*>(pair->states[0]->children[1]);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->states[0]->children.size(), 1u);  // 7 inside 6 does not hold 6 again
    EXPECT_GE(holder.diagnostics->IssueCount(
                  Categories::Rendering,
                  "Button layer character 5 (Up, Over, Down, HitTest) could not be instantiated; that button state "
                  "renders empty."),
              1);
}

}  // namespace
}  // namespace Veltrane::CoreTesting

// The runtime's display-host operations: the state switch of ActionScript 1/2
// buttons, default instance names, character replacement and the hit area's
// frame actions.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/SwfDeviceTextView.h"
#include "display/ButtonObject.h"
#include "display/MovieClip.h"
#include "display/ShapeObject.h"
#include "display/Stage.h"
#include "display/StaticTextObject.h"
#include "display/TextFieldObject.h"
#include "display/TextLayout.h"
#include "input/SwfInputManager.h"
#include "rendering/fonts/SwfDeviceFontProvider.h"
#include "tags/SwfButtonCharacter.h"
#include "tags/SwfMorphShapeCharacter.h"
#include "tags/SwfShapeCharacter.h"
#include "tags/SwfShapeData.h"
#include "tags/SwfTextCharacter.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/FakeSeams.h"

namespace Veltrane::CoreTesting::DisplayHost {
namespace {

using Core::SwfQuality;

FakeScriptHost* g_host = nullptr;
bool g_avm1 = true;

// Every runtime loaded while it lives gets a fake ActionScript 1/2 machine.
class Avm1Scope {
public:
    explicit Avm1Scope(bool avm1 = true) {
        g_avm1 = avm1;
        Core::SwfRuntime::scriptMachineFactory = [](Core::SwfRuntime&) -> std::unique_ptr<Core::IScriptMachineHost> {
            auto host = std::make_unique<FakeScriptHost>();
            host->avm1 = g_avm1;
            g_host = host.get();
            return host;
        };
    }
    ~Avm1Scope() {
        Core::SwfRuntime::scriptMachineFactory = nullptr;
        g_host = nullptr;
    }
};

struct ButtonRecord {
    std::uint8_t states;
    std::uint16_t character;
    std::uint16_t depth;
};

void DefineButton2(SwfTagStream& tags, std::uint16_t id, const std::vector<ButtonRecord>& records) {
    Testing::SwfByteWriter button;
    button.U16(id).U8(0).U16(0);
    for (const ButtonRecord& r : records) button.U8(r.states).U16(r.character).U16(r.depth).U8(0).U8(0);
    button.U8(0);
    tags.Tag(34, button.Data());
}

Display::ButtonObject* PlacedButton(RuntimeHolder& holder) {
    holder->Update(1.0f);
    if (holder->rootClip->children.size() != 1) return nullptr;
    return holder->rootClip->children.front()->AsButton();
}

// Shape 1 in up and over (depth 1), shape 2 in over and down (depth 2), shape 1 as the hit area.
Bytes ButtonMovie() {
    SwfWriter writer(8);
    writer.DefineShape(1, SwfRect{0, 200, 0, 200}, SwfRgba{255, 0, 0, 255});
    writer.DefineShape(2, SwfRect{0, 100, 0, 100}, SwfRgba{0, 255, 0, 255});
    DefineButton2(writer, 5, {{0x03, 1, 1}, {0x06, 2, 2}, {0x08, 1, 1}});
    Testing::SwfPlaceObject place;
    place.depth = 1;
    place.characterId = 5;
    writer.PlaceObject2(place);
    writer.ShowFrame();
    writer.End();
    return writer.Build();
}

Display::DisplayObject* AtDepth(Display::DisplayObjectContainer* container, std::int32_t depth) {
    Display::DisplayObject** slot = container->depthMap.Find(depth);
    return slot != nullptr ? *slot : nullptr;
}

TEST(ButtonStateSwitch, ActionScript12ButtonsFillAStateWhenItShowsAndKeepSharedObjects) {
    Avm1Scope scope;
    RuntimeHolder holder;
    holder->Load(ButtonMovie(), SwfQuality::High, false, false);
    Display::ButtonObject* button = PlacedButton(holder);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->inactiveStatesDetached, 1);
    using B = Display::ButtonObject;
    auto* up = button->states[B::kUpState];
    auto* over = button->states[B::kOverState];
    auto* down = button->states[B::kDownState];
    EXPECT_EQ(up->children.size(), 1u);
    EXPECT_TRUE(over->children.empty());
    EXPECT_TRUE(down->children.empty());
    EXPECT_EQ(button->states[B::kHitState]->children.size(), 1u);
    ASSERT_TRUE(button->stateChanged);

    // Record depths are one deeper for ActionScript 1/2.
    Display::DisplayObject* first = AtDepth(up, 2);
    ASSERT_NE(first, nullptr);
    first->scriptTransformed = 1;
    first->SetX(33.0f);
    const float movedX = first->matrix.tx;
    ASSERT_NE(movedX, 0.0f);

    button->SetState(B::kOverState);
    EXPECT_TRUE(up->children.empty());
    ASSERT_EQ(over->children.size(), 2u);
    EXPECT_EQ(AtDepth(over, 2), first);  // shared with up: the same object
    EXPECT_EQ(first->parent, over);
    EXPECT_FLOAT_EQ(first->matrix.tx, movedX);  // what a script did stays
    Display::DisplayObject* second = AtDepth(over, 3);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->characterId, 2);

    button->SetState(B::kDownState);
    EXPECT_TRUE(over->children.empty());
    ASSERT_EQ(down->children.size(), 1u);
    EXPECT_EQ(AtDepth(down, 3), second);
    EXPECT_EQ(first->parent, nullptr);

    button->SetState(B::kUpState);
    ASSERT_EQ(up->children.size(), 1u);
    EXPECT_NE(AtDepth(up, 2), first);  // built anew
    EXPECT_TRUE(down->children.empty());
}

TEST(ButtonStateSwitch, ThePointerOfTheInputManagerFillsTheStatesItShows) {
    Avm1Scope scope;
    RuntimeHolder holder;
    holder->Load(ButtonMovie(), SwfQuality::High, false, true);
    Display::ButtonObject* button = PlacedButton(holder);
    ASSERT_NE(button, nullptr);
    Input::SwfInputManager* manager = holder->movieInput;
    ASSERT_NE(manager, nullptr);
    using B = Display::ButtonObject;
    struct Step {
        std::uint32_t buttons;
        Types::Vector2 view;
        std::int32_t state;
        std::size_t shown;
    };
    const Step steps[] = {
        {0, {5, 5}, B::kOverState, 2},      // over: shapes 1 and 2
        {1, {5, 5}, B::kDownState, 1},      // down: shape 2
        {1, {300, 300}, B::kOverState, 2},  // pressed and dragged off: Over
        {0, {300, 300}, B::kUpState, 1},    // released outside
    };
    for (const Step& step : steps) {
        manager->SetExternalPointerState(step.buttons, 0, true, step.view);
        EXPECT_EQ(button->currentState, step.state) << step.view.x << " " << step.buttons;
        ASSERT_NE(button->GetCurrentState(), nullptr);
        EXPECT_EQ(button->GetCurrentState()->children.size(), step.shown) << step.view.x << " " << step.buttons;
    }
    // The manager converts through the stage's own view, zoom included.
    holder->stage->SetZoom(2.0f, {0, 0}, {0, 0});
    manager->SetExternalPointerState(0, 0, true, {5, 5});
    EXPECT_EQ(manager->pointerStagePosition.x, 50.0f);
    EXPECT_EQ(manager->pointerStagePosition.y, 50.0f);
    EXPECT_EQ(button->currentState, B::kOverState);
    // A letterboxed stage: the 550-pixel movie starts 275 pixels into an 1100-pixel window.
    holder->stage->SetZoom(1.0f, {0, 0}, {0, 0});
    holder->stage->SetViewportSize(1100, 400);
    manager->SetExternalPointerState(0, 0, true, {5, 5});
    EXPECT_EQ(manager->pointerStagePosition.x, -5400.0f);
    EXPECT_EQ(button->currentState, B::kUpState);
    manager->SetExternalPointerState(0, 0, true, {280, 5});
    EXPECT_EQ(manager->pointerStagePosition.x, 100.0f);
    EXPECT_EQ(button->currentState, B::kOverState);
}

TEST(ButtonStateSwitch, ButtonsWithoutAScriptMachineBuildEveryStateAtOnce) {
    RuntimeHolder holder;
    holder->Load(ButtonMovie(), SwfQuality::High, false, false);
    Display::ButtonObject* button = PlacedButton(holder);
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->stateChanged);
    EXPECT_EQ(button->inactiveStatesDetached, 0);
    const std::size_t expected[4] = {1, 2, 1, 1};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(button->states[i]->children.size(), expected[i]) << i;
    // Record depths as written.
    EXPECT_NE(AtDepth(button->states[Display::ButtonObject::kOverState], 2), nullptr);
}

Bytes NamingMovie() {
    SwfWriter writer(8);
    writer.DefineShape(1, SwfRect{0, 200, 0, 200}, SwfRgba{255, 0, 0, 255});
    SwfTagStream sprite;
    sprite.ShowFrame();
    sprite.End();
    writer.DefineSprite(2, 1, sprite);
    Testing::SwfPlaceObject place;
    place.characterId = 2;
    place.depth = 1;
    writer.PlaceObject2(place);
    place.depth = 2;
    place.name = "hero";
    writer.PlaceObject2(place);
    place.depth = 3;
    place.name = "";
    writer.PlaceObject2(place);
    place.depth = 4;
    place.name.reset();
    place.characterId = 1;
    writer.PlaceObject2(place);
    place.depth = 5;
    place.characterId = 2;
    writer.PlaceObject2(place);
    writer.ShowFrame();
    writer.End();
    return writer.Build();
}

TEST(DefaultInstanceNames, UnnamedClipsOfActionScript12TimelinesCountUp) {
    struct Case {
        bool avm1;
        std::vector<std::u16string> names;  // by depth 1..5; "-" for no name
    };
    const Case cases[] = {
        {true, {u"instance1", u"hero", u"", u"-", u"instance2"}},
        {false, {u"-", u"hero", u"", u"-", u"-"}},
    };
    for (const Case& c : cases) {
        Avm1Scope scope(c.avm1);
        RuntimeHolder holder;
        holder->Load(NamingMovie(), SwfQuality::High, false, false);
        holder->Update(1.0f);
        for (std::int32_t depth = 1; depth <= 5; ++depth) {
            Display::DisplayObject* object = AtDepth(holder->rootClip, depth);
            ASSERT_NE(object, nullptr) << depth;
            const std::u16string name = object->name ? *object->name : u"-";
            EXPECT_EQ(name, c.names[static_cast<std::size_t>(depth - 1)]) << c.avm1 << " depth " << depth;
        }
    }
}

TEST(TimelineBinding, PlacedClipsOfActionScript12AskForTheirRegisteredClassAtOnce) {
    Avm1Scope scope(true);
    RuntimeHolder holder;
    holder->Load(NamingMovie(), SwfQuality::High, false, false);
    holder->Update(1.0f);
    ASSERT_NE(g_host, nullptr);
    // The four sprite placements; the shape asks nothing.
    EXPECT_EQ(g_host->boundIds, (std::vector<std::uint16_t>{2, 2, 2, 2}));
}

// Frame 1 places shape 1 at depth 1; frame 2 moves depth 1 showing shape 2.
Bytes ReplacementMovie() {
    SwfWriter writer(8);
    writer.DefineShape(1, SwfRect{0, 200, 0, 200}, SwfRgba{255, 0, 0, 255});
    writer.DefineShape(2, SwfRect{0, 600, 0, 400}, SwfRgba{0, 255, 0, 255});
    Testing::SwfPlaceObject place;
    place.depth = 1;
    place.characterId = 1;
    writer.PlaceObject2(place);
    writer.ShowFrame();
    place.move = true;
    place.characterId = 2;
    writer.PlaceObject2(place);
    writer.ShowFrame();
    writer.End();
    return writer.Build();
}

TEST(CharacterReplacement, AMovingPlacementChangesTheShapeItShows) {
    RuntimeHolder holder;
    holder->Load(ReplacementMovie(), SwfQuality::High, false, false);
    holder->Update(1.0f / 24.0f);
    Display::DisplayObject* object = AtDepth(holder->rootClip, 1);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->characterId, 1);
    holder->Update(1.0f / 24.0f);
    ASSERT_EQ(AtDepth(holder->rootClip, 1), object);  // the same object
    EXPECT_EQ(object->characterId, 2);
    auto* shape = dynamic_cast<Display::ShapeObject*>(object);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->bounds.xMax, 600);
    EXPECT_EQ(shape->character, holder->movieContexts[0]->movie->Characters.Find(2)
                                    ? *holder->movieContexts[0]->movie->Characters.Find(2)
                                    : nullptr);
}

TEST(CharacterReplacement, EachKindTakesOnlyItsOwnKindOfCharacter) {
    RuntimeHolder holder;
    holder->Load(ReplacementMovie(), SwfQuality::High, false, false);
    Core::SwfMovieContext* context = holder->movieContexts[0];
    auto& characters = context->movie->Characters;
    auto morph = std::make_shared<Tags::SwfMorphShapeCharacter>();
    morph->Id = 10;
    characters.Set(10, morph);
    auto text = std::make_shared<Tags::SwfTextCharacter>();
    text->Id = 11;
    characters.Set(11, text);
    auto buttonCharacter = std::make_shared<Tags::SwfButtonCharacter>();
    buttonCharacter->Id = 12;
    characters.Set(12, buttonCharacter);

    auto plainShape = [&] { return holder->InstantiateFrom(context, 1, nullptr, nullptr); };
    auto morphShape = [&] { return holder->InstantiateFrom(context, 10, nullptr, nullptr); };
    auto staticText = [&] { return holder->InstantiateFrom(context, 11, nullptr, nullptr); };
    auto button = [&] { return holder->InstantiateFrom(context, 12, nullptr, nullptr); };
    struct Case {
        const char* what;
        std::function<Display::DisplayObject*()> make;
        std::uint16_t id;
        bool accepted;
        std::uint16_t idAfter;
    };
    const Case cases[] = {
        {"shape takes a shape", plainShape, 2, true, 2},
        {"shape refuses a morph", plainShape, 10, false, 1},
        {"morph takes a morph", morphShape, 10, true, 10},
        {"morph refuses a shape", morphShape, 2, false, 10},
        {"static text takes text", staticText, 11, true, 11},
        {"static text refuses a shape", staticText, 2, false, 11},
        {"button changes only its id", button, 12, false, 12},
        {"unknown id", plainShape, 77, false, 1},
    };
    for (const Case& c : cases) {
        Display::DisplayObject* target = c.make();
        ASSERT_NE(target, nullptr) << c.what;
        if (c.what == std::string("button changes only its id")) target->characterId = 5;
        EXPECT_EQ(holder->ReplaceCharacterInContext(context, target, c.id), c.accepted) << c.what;
        EXPECT_EQ(target->characterId, c.idAfter) << c.what;
    }
    EXPECT_FALSE(holder->ReplaceCharacterInContext(context, nullptr, 2));
}

Bytes HitAreaActionMovie(std::uint8_t states) {
    SwfWriter writer(8);
    SwfTagStream sprite;
    sprite.DoAction(Bytes{0x07});
    sprite.ShowFrame();
    sprite.End();
    writer.DefineSprite(3, 1, sprite);
    DefineButton2(writer, 5, {{states, 3, 1}});
    Testing::SwfPlaceObject place;
    place.depth = 1;
    place.characterId = 5;
    writer.PlaceObject2(place);
    writer.ShowFrame();
    writer.End();
    return writer.Build();
}

TEST(ButtonHitArea, ClipsInsideTheHitAreaNeverQueueFrameActions) {
    struct Case {
        std::uint8_t states;
        std::size_t queued;
    };
    for (const Case& c : {Case{0x08, 0}, Case{0x01, 1}, Case{0x09, 1}}) {
        Avm1Scope scope;
        RuntimeHolder holder;
        holder->Load(HitAreaActionMovie(c.states), SwfQuality::High, false, false);
        ASSERT_NE(PlacedButton(holder), nullptr);
        std::size_t frameActions = 0;
        Core::ClipActionRecord record;
        while (holder->TakeNextClipAction(record))
            if (record.kind == Core::ClipActionKind::FrameActions) ++frameActions;
        EXPECT_EQ(frameActions, c.queued) << int(c.states);
    }
}

TEST(KeyClipEvents, TheNewestClipHearsAKeyFirstWhateverItsDepth) {
    Avm1Scope scope;
    RuntimeHolder holder;
    holder->Load(SimpleMovie(8), SwfQuality::High, false, false);
    holder->Update(1.0f);
    Display::MovieClip* root = holder->rootClip;
    Display::MovieClip* a = holder->CreateEmptyMovieClip(root, u"a", 5);
    Display::MovieClip* b = holder->CreateEmptyMovieClip(root, u"b", 1);
    Display::MovieClip* c = holder->CreateEmptyMovieClip(a, u"c", 1);
    Display::MovieClip* d = holder->CreateEmptyMovieClip(root, u"d", 9);
    ASSERT_TRUE(a && b && c && d);
    const std::int32_t subscription = holder->clipEventRaised.Add([](Display::DisplayObject*, std::uint32_t) {});
    Core::ClipActionRecord record;
    while (holder->TakeNextClipAction(record)) {}
    holder->OnAvm1GlobalKeyEvent(64);
    std::vector<Display::DisplayObject*> heard;
    while (holder->TakeNextClipAction(record))
        if (record.kind == Core::ClipActionKind::ClipEventNotify && record.flags == 64) heard.push_back(record.target);
    const std::vector<Display::DisplayObject*> expected{d, c, b, a, root};
    EXPECT_EQ(heard, expected);
    holder->clipEventRaised.Remove(subscription);
}

TEST(FocusRectangle, TheStageAsksTheRuntimeWhetherTheFocusShowsOne) {
    RuntimeHolder holder;
    holder->Load(ButtonMovie(), SwfQuality::High, false, false);
    Display::ButtonObject* button = PlacedButton(holder);
    ASSERT_NE(button, nullptr);
    Display::Stage* stage = holder->stage;
    stage->SetKeyboardFocusMode(true);
    stage->SetFocus(button, true);
    EXPECT_EQ(stage->drawFocusRect, 1);
    EXPECT_TRUE(holder->FocusRectangleShown());
    button->focusRect = false;
    EXPECT_FALSE(holder->FocusRectangleShown());
    button->focusRect.reset();
    holder->rootClip->focusRect = false;
    EXPECT_FALSE(holder->FocusRectangleShown());
    holder->rootClip->focusRect.reset();
    stage->SetKeyboardFocusMode(false);
    EXPECT_FALSE(holder->FocusRectangleShown());
    stage->SetKeyboardFocusMode(true);
    stage->SetFocus(holder->rootClip, true);
    EXPECT_EQ(stage->drawFocusRect, 0);  // the root of a movie never shows one
}

TEST(DisplayHooks, ADeviceFontFieldTakesTheLayoutOfTheFontsItIsDrawnWith) {
    RuntimeHolder holder;
    holder->Load(ButtonMovie(), SwfQuality::High, false, false);
    Display::TextFieldObject* field =
        holder->CreateScriptTextField(holder->rootClip, u"t", 5, 0.0f, 0.0f, 300.0f, 100.0f);
    ASSERT_NE(field, nullptr);
    ASSERT_NE(field->deviceFontProvider, nullptr);
    field->wordWrap = true;
    field->multiline = true;
    field->SetText(u"Device text measured by the host's fonts, long enough to wrap onto more lines than one.");
    field->Layout();
    // What the provider reports for the same field, without touching the field.
    Rendering::SwfDeviceTextField view = Core::DeviceTextView(*field);
    float width = 0.0f;
    float height = 0.0f;
    field->deviceFontProvider->GetTextBounds(view, width, height);
    if (!view.reported) GTEST_SKIP() << "no host font lays the field out here";
    EXPECT_EQ(field->layoutResults.lineCount, std::max(1, view.reportedLines));
    EXPECT_FLOAT_EQ(field->layoutResults.textWidth, std::max(0.0f, view.reportedWidth));
    EXPECT_FLOAT_EQ(field->layoutResults.lineHeight, std::max(0.05f, view.reportedLineHeight));
}

TEST(DisplayHooks, ARuntimeInstallsMorphBlendingAndDeviceFontMeasuring) {
    RuntimeHolder holder;
    EXPECT_TRUE(Display::ShapeObject::morphBlender);
    EXPECT_NE(Display::TextLayout::deviceFontHooks.measureCharAdvance, nullptr);
    EXPECT_NE(Display::TextLayout::deviceFontHooks.faceMetrics, nullptr);
    EXPECT_NE(Display::TextLayout::deviceFontHooks.layoutField, nullptr);
    auto morph = std::make_shared<Tags::SwfMorphShapeCharacter>();
    morph->StartShape = std::make_shared<Tags::SwfShapeData>();
    morph->EndShape = std::make_shared<Tags::SwfShapeData>();
    morph->StartShape->ShapeBounds = Tags::SwfShapeRect{0, 20, 0, 20};
    morph->EndShape->ShapeBounds = Tags::SwfShapeRect{0, 40, 0, 40};
    std::shared_ptr<Tags::SwfShapeData> half = Display::ShapeObject::morphBlender(*morph, 0.5f);
    EXPECT_NE(half, nullptr);
}

}  // namespace
}  // namespace Veltrane::CoreTesting::DisplayHost

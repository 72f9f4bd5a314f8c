// The ActionScript 1/2 host inside a runtime: frame actions and clip events
// through the queues, buttons and key presses, input from the input manager,
// text-field variables and registered classes.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1Interpreter.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1ScriptMachineHost.h"
#include "base/PlayerPrefs.h"
#include "base/SwfDiagnostics.h"
#include "core/SwfExternalValue.h"
#include "display/ButtonObject.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "display/TextFieldObject.h"
#include "input/SwfInputManager.h"
#include "tags/SwfPlaceCommand.h"
#include "tags/SwfSoundCharacter.h"
#include "tests/avm1/Avm1HostTestMovies.h"
#include "tests/avm1/Avm1RuntimeFixture.h"
#include "tests/avm1/Avm1TestSupport.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/support/Avm1Assembler.h"

namespace Veltrane::Avm1 {
namespace {

using Testing::Avm1Assembler;
using Testing::Avm1Int;
using Testing::Avm1Op;
using Testing::Bytes;
using Testing::SwfRect;
using Testing::SwfWriter;
namespace Flags = Tags::SwfClipEventFlags;

Bytes TraceBlock(const std::string& text) {
    Avm1Assembler as;
    as.Trace(text);
    return as.Build();
}

Bytes TraceBlockWithEnd(const std::string& text) {
    Avm1Assembler as;
    as.Trace(text);
    return as.BuildWithEnd();
}

class Avm1ScriptHostRuntimeTest : public Avm1HostTesting::Avm1RuntimeFixture {};

TEST_F(Avm1ScriptHostRuntimeTest, FrameActionsRunEachFrameInOrder) {
    SwfWriter writer(6, SwfRect{0, 4000, 0, 4000}, 12.0);
    writer.DoAction(TraceBlock("a1")).DoAction(TraceBlock("a2")).ShowFrame();
    writer.DoAction(TraceBlock("b")).ShowFrame();
    Load(writer.Build());
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(Traced(), "a1\na2\nb\na1\na2\n");
}

TEST_F(Avm1ScriptHostRuntimeTest, FrameActionListenersHearEveryBlockAfterItRan) {
    SwfWriter writer(6, SwfRect{0, 4000, 0, 4000}, 12.0);
    writer.DoAction(TraceBlock("a1")).DoAction(TraceBlock("a2")).ShowFrame();
    writer.DoAction(TraceBlock("b")).ShowFrame();
    std::vector<std::string> heard;
    runtime->frameActionsRan.Add(
        [this, &heard](Display::DisplayObject* target, const std::shared_ptr<std::vector<uint8_t>>& block) {
            heard.push_back(std::to_string(traced.size()) + (target == runtime->rootClip ? " root" : " other") +
                            (block && !block->empty() ? " block" : " none"));
        });
    Load(writer.Build());
    Frame();
    Frame();
    EXPECT_EQ(Traced(), "a1\na2\nb\n");
    EXPECT_EQ(heard, (std::vector<std::string>{"1 root block", "2 root block", "3 root block"}));
}

TEST_F(Avm1ScriptHostRuntimeTest, ClipEventsRunTheirActionsAndLoadComesBeforeEnterFrame) {
    SwfWriter writer(6, SwfRect{0, 4000, 0, 4000}, 12.0);
    Testing::SwfTagStream sprite;
    sprite.ShowFrame();
    writer.DefineSprite(3, 1, sprite);
    writer.Tag(26, Avm1HostTesting::PlaceWithClipActions(1, 3, "clip",
                                                         {{Flags::Load, TraceBlock("load")},
                                                          {Flags::EnterFrame, TraceBlock("enter")},
                                                          {Flags::Unload, TraceBlock("unload")}}));
    writer.ShowFrame();
    writer.Tag(28, {1, 0});  // RemoveObject2 depth 1
    writer.ShowFrame();
    Load(writer.Build());
    Frame();
    Frame();
    Frame();
    const std::string text = Traced();
    ASSERT_NE(text.find("load\n"), std::string::npos) << text;
    EXPECT_LT(text.find("load\n"), text.find("enter\n")) << text;
    EXPECT_NE(text.find("unload\n"), std::string::npos) << text;
}

TEST_F(Avm1ScriptHostRuntimeTest, InitializeRecordsRunBeforeEarlierActionRecords) {
    Load(CoreTesting::SimpleMovie(6));
    auto queue = [&](std::uint32_t flag, const std::string& text) {
        Core::ClipActionRecord record;
        record.kind = Core::ClipActionKind::ClipActions;
        record.target = runtime->rootClip;
        record.thisObject = runtime->rootClip;
        record.flags = flag;
        record.actions = std::make_shared<std::vector<uint8_t>>(TraceBlockWithEnd(text));
        runtime->EnqueueClipAction(record);
    };
    for (int i = 0; i < 100; ++i) queue(Flags::EnterFrame, "action");
    queue(Flags::Initialize, "init");
    host->RunPostActions(*runtime);
    ASSERT_EQ(traced.size(), 101u);
    EXPECT_EQ(traced.front(), "init");
}

TEST_F(Avm1ScriptHostRuntimeTest, ActionsOfAClipOffTheStageAreDropped) {
    Load(CoreTesting::SimpleMovie(6));
    Display::MovieClip* loose = runtime->CreateScriptClip();
    Core::ClipActionRecord record;
    record.kind = Core::ClipActionKind::ClipActions;
    record.target = loose;
    record.thisObject = loose;
    record.flags = Flags::EnterFrame;
    record.actions = std::make_shared<std::vector<uint8_t>>(TraceBlockWithEnd("ran"));
    runtime->EnqueueClipAction(record);
    host->RunPostActions(*runtime);
    EXPECT_TRUE(traced.empty());
}

TEST_F(Avm1ScriptHostRuntimeTest, ADrainStopsAtItsBudgetAndTheRestWaits) {
    Load(CoreTesting::SimpleMovie(6));
    Core::ClipActionRecord record;
    record.kind = Core::ClipActionKind::ClipActions;
    record.target = runtime->rootClip;
    record.thisObject = runtime->rootClip;
    record.flags = Flags::EnterFrame;
    record.actions = std::make_shared<std::vector<uint8_t>>(Bytes{0});
    const std::size_t extra = 5;
    for (std::size_t i = 0; i < Avm1ScriptMachineHost::kMaxRecordsPerDrain + extra; ++i)
        runtime->EnqueueClipAction(record);
    host->RunPostActions(*runtime);
    EXPECT_EQ(runtime->PendingClipActionCount(), extra);
    host->RunPostActions(*runtime);
    EXPECT_EQ(runtime->PendingClipActionCount(), 0u);
}

Bytes ButtonMovie(bool trackAsMenu = false) {
    SwfWriter writer(6, SwfRect{0, 4000, 0, 4000}, 12.0);
    writer.DefineShape(1, SwfRect{0, 4000, 0, 4000}, Testing::SwfRgba{0, 128, 255, 255});
    writer.Tag(34, Avm1HostTesting::DefineButton2(2, 1,
                                                  {{0x0001, TraceBlock("rollOver")},
                                                   {0x0004, TraceBlock("press")},
                                                   {0x0008, TraceBlock("release")},
                                                   {0x0080, TraceBlock("menuDragOver")},
                                                   {32 << 9, TraceBlock("space")}},
                                                  trackAsMenu));
    Testing::SwfPlaceObject place;
    place.depth = 1;
    place.characterId = 2;
    writer.PlaceObject2(place);
    writer.ShowFrame();
    return writer.Build();
}

Display::ButtonObject* FindButton(Core::SwfRuntime& runtime) {
    for (Display::DisplayObject* child : runtime.rootClip->children) {
        if (child != nullptr && child->AsButton() != nullptr) return child->AsButton();
    }
    return nullptr;
}

TEST_F(Avm1ScriptHostRuntimeTest, TheButtonIsThePointerTargetOverItsHitArea) {
    Load(ButtonMovie());
    Frame();
    Display::ButtonObject* button = FindButton(*runtime);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(runtime->ResolvePointerTargetAtPoint({2000.0f, 2000.0f}), button);
}

TEST_F(Avm1ScriptHostRuntimeTest, ButtonConditionsRunForTheirPointerCodes) {
    Load(ButtonMovie());
    Frame();
    Display::ButtonObject* button = FindButton(*runtime);
    ASSERT_NE(button, nullptr);
    traced.clear();
    host->DeliverAvm1PointerEvent(*runtime, *button, Flags::RollOver);
    host->DeliverAvm1PointerEvent(*runtime, *button, Flags::Press);
    host->DeliverAvm1PointerEvent(*runtime, *button, Flags::Release);
    EXPECT_EQ(Traced(), "rollOver\npress\nrelease\n");
}

TEST_F(Avm1ScriptHostRuntimeTest, DragOverOfAnUnpressedMenuButtonRunsIdleToOverDown) {
    EXPECT_EQ(Avm1ScriptMachineHost::ButtonConditionBits(Flags::DragOver, true, false), 0x0080u);
    EXPECT_EQ(Avm1ScriptMachineHost::ButtonConditionBits(Flags::DragOver, false, false), 0x0020u);
    EXPECT_EQ(Avm1ScriptMachineHost::ButtonConditionBits(Flags::DragOut, true, false), 0x0100u);
    EXPECT_EQ(Avm1ScriptMachineHost::ButtonConditionBits(Flags::DragOut, true, true), 0x0010u);
    EXPECT_EQ(Avm1ScriptMachineHost::ButtonConditionBits(Flags::MouseDown, false, false), 0u);
    Load(ButtonMovie(true));
    Frame();
    Display::ButtonObject* button = FindButton(*runtime);
    ASSERT_NE(button, nullptr);
    traced.clear();
    host->DeliverAvm1PointerEvent(*runtime, *button, Flags::DragOver);
    EXPECT_EQ(Traced(), "menuDragOver\n");
}

TEST_F(Avm1ScriptHostRuntimeTest, ButtonTransitionsStartTheirSounds) {
    EXPECT_EQ(Avm1ScriptMachineHost::ButtonSoundSlot(1), 1);
    EXPECT_EQ(Avm1ScriptMachineHost::ButtonSoundSlot(2), 0);
    EXPECT_EQ(Avm1ScriptMachineHost::ButtonSoundSlot(4), 2);
    EXPECT_EQ(Avm1ScriptMachineHost::ButtonSoundSlot(8), 3);
    EXPECT_EQ(Avm1ScriptMachineHost::ButtonSoundSlot(3), -1);
    EXPECT_EQ(Avm1ScriptMachineHost::ButtonSoundSlot(16), -1);
    SwfWriter writer(6, SwfRect{0, 4000, 0, 4000}, 12.0);
    writer.DefineShape(1, SwfRect{0, 4000, 0, 4000}, Testing::SwfRgba{0, 128, 255, 255});
    writer.Tag(34, Avm1HostTesting::DefineButton2(2, 1, {{0x0004, TraceBlock("press")}}));
    // DefineSound 7: raw, 5.5 kHz, 16-bit mono, one sample.
    writer.Tag(14, {7, 0, 0x02, 1, 0, 0, 0, 0, 0});
    // DefineButtonSound: the over-to-down slot (2) plays sound 7, the others none.
    writer.Tag(17, {2, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0});
    Testing::SwfPlaceObject place;
    place.depth = 1;
    place.characterId = 2;
    writer.PlaceObject2(place);
    writer.ShowFrame();
    Load(writer.Build());
    Frame();
    std::vector<std::uint16_t> played;
    runtime->soundEnabled = true;
    runtime->playSound = [&played](Core::SwfMovieContext*, std::uint16_t id,
                                   const std::shared_ptr<Tags::SwfStartSoundCommand>&) { played.push_back(id); };
    Display::ButtonObject* button = FindButton(*runtime);
    ASSERT_NE(button, nullptr);
    host->DeliverAvm1PointerEvent(*runtime, *button, Flags::RollOver);
    EXPECT_TRUE(played.empty());
    host->DeliverAvm1PointerEvent(*runtime, *button, Flags::Press);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0], 7);
}

TEST_F(Avm1ScriptHostRuntimeTest, ADisabledButtonSwallowsThePress) {
    Load(ButtonMovie());
    Frame();
    Display::ButtonObject* button = FindButton(*runtime);
    ASSERT_NE(button, nullptr);
    Avm1Object* self = host->Context()->WrapDisplayObject(button);
    ASSERT_NE(self, nullptr);
    self->SetMember(u"enabled", Avm1Value::Boolean(false), host->Context());
    traced.clear();
    host->DeliverAvm1PointerEvent(*runtime, *button, Flags::Press);
    EXPECT_EQ(Traced(), "");
}

TEST_F(Avm1ScriptHostRuntimeTest, TheInputManagersClickReachesTheButton) {
    Load(ButtonMovie());
    Frame();
    ASSERT_NE(runtime->movieInput, nullptr);
    traced.clear();
    // Stage pixels (the viewport is the stage): the middle of the button.
    runtime->movieInput->SetExternalPointerState(1, 1, true, {100.0f, 100.0f});
    runtime->movieInput->SetExternalPointerState(0, 1, true, {100.0f, 100.0f});
    const std::string text = Traced();
    EXPECT_NE(text.find("press\n"), std::string::npos) << text;
    EXPECT_NE(text.find("release\n"), std::string::npos) << text;
}

TEST_F(Avm1ScriptHostRuntimeTest, KeyPressConditionsOfButtonsAndClipsRun) {
    SwfWriter writer(6, SwfRect{0, 4000, 0, 4000}, 12.0);
    writer.DefineShape(1, SwfRect{0, 4000, 0, 4000}, Testing::SwfRgba{0, 128, 255, 255});
    writer.Tag(34, Avm1HostTesting::DefineButton2(2, 1, {{32 << 9, TraceBlock("button space")}}));
    Testing::SwfTagStream sprite;
    sprite.ShowFrame();
    writer.DefineSprite(3, 1, sprite);
    Testing::SwfPlaceObject place;
    place.depth = 1;
    place.characterId = 2;
    writer.PlaceObject2(place);
    writer.Tag(26, Avm1HostTesting::PlaceWithClipActions(2, 3, "clip", {{Flags::KeyPress, TraceBlock("clip space")}}));
    writer.ShowFrame();
    Load(writer.Build());
    Frame();
    traced.clear();
    EXPECT_FALSE(host->DispatchKeyPress(*runtime, 13));
    EXPECT_TRUE(host->DispatchKeyPress(*runtime, 32));
    host->RunPostActions(*runtime);
    EXPECT_EQ(Traced(), "button space\nclip space\n");
}

TEST_F(Avm1ScriptHostRuntimeTest, AnInjectedKeyRunsTheKeyPressAndTheKeyListeners) {
    Load(ButtonMovie());
    Frame();
    traced.clear();
    runtime->movieInput->InjectKey(32, 32, true, 0);
    runtime->UpdateInput();
    runtime->movieInput->InjectKey(32, 32, false, 0);
    runtime->UpdateInput();
    EXPECT_EQ(Traced(), "space\n");
}

TEST_F(Avm1ScriptHostRuntimeTest, ABoundFieldFollowsItsVariableBothWays) {
    Load(CoreTesting::SimpleMovie(6));
    Frame();
    Display::TextFieldObject* field =
        runtime->CreateScriptTextField(runtime->rootClip, u"field", 5, 0.0f, 0.0f, 100.0f, 20.0f);
    ASSERT_NE(field, nullptr);
    field->variable = u"score";
    host->BindTextFieldVariablesIn(*field);
    Avm1Object* root = host->Context()->WrapDisplayObject(runtime->rootClip);
    root->PutMember(u"score", host->Context(), Avm1Value::Number(5));
    EXPECT_EQ(Avm1Testing::Narrow(field->text), "5");
    // SWF 6 compares the name without case.
    root->PutMember(u"Score", host->Context(), Avm1Value::FromString(u"seven"));
    EXPECT_EQ(Avm1Testing::Narrow(field->text), "seven");
    // The user's edit reaches the variable through the change notification.
    field->SetPlainText(u"typed");
    host->NotifyTextChanged(*field);
    Avm1Value value;
    ASSERT_TRUE(root->TryGetMember(u"score", host->Context(), value));
    EXPECT_EQ(Avm1Testing::Narrow(Avm1Value::ToText(value, host->Context())), "typed");
}

TEST_F(Avm1ScriptHostRuntimeTest, ChangingTheVariableUnbindsTheOldOne) {
    Load(CoreTesting::SimpleMovie(6));
    Frame();
    Display::TextFieldObject* field =
        runtime->CreateScriptTextField(runtime->rootClip, u"field", 5, 0.0f, 0.0f, 100.0f, 20.0f);
    ASSERT_NE(field, nullptr);
    Avm1Context* context = host->Context();
    Avm1Object* root = context->WrapDisplayObject(runtime->rootClip);
    root->PutMember(u"b", context, Avm1Value::FromString(u"bee"));
    host->SetTextFieldVariable(*field, u"a");
    host->SetTextFieldVariable(*field, u"b");
    EXPECT_EQ(Avm1Testing::Narrow(field->text), "bee");
    root->PutMember(u"a", context, Avm1Value::FromString(u"old"));
    EXPECT_EQ(Avm1Testing::Narrow(field->text), "bee");
    root->PutMember(u"b", context, Avm1Value::FromString(u"new"));
    EXPECT_EQ(Avm1Testing::Narrow(field->text), "new");
    host->SetTextFieldVariable(*field, std::nullopt);
    root->PutMember(u"b", context, Avm1Value::FromString(u"gone"));
    EXPECT_EQ(Avm1Testing::Narrow(field->text), "new");
}

TEST_F(Avm1ScriptHostRuntimeTest, AFieldWaitsForAVariableTargetThatAppearsLater) {
    Load(CoreTesting::SimpleMovie(6));
    Frame();
    Display::TextFieldObject* field =
        runtime->CreateScriptTextField(runtime->rootClip, u"field", 5, 0.0f, 0.0f, 100.0f, 20.0f);
    ASSERT_NE(field, nullptr);
    field->variable = u"holder.value";
    host->BindTextFieldVariablesIn(*field);
    Display::MovieClip* holder = runtime->CreateEmptyMovieClip(runtime->rootClip, u"holder", 6);
    ASSERT_NE(holder, nullptr);
    Avm1Object* holderObject = host->Context()->WrapDisplayObject(holder);
    holderObject->PutMember(u"value", host->Context(), Avm1Value::FromString(u"late"));
    // The retry binds without exchanging the value; the next store shows.
    host->UpdateTextFieldBindings();
    EXPECT_EQ(Avm1Testing::Narrow(field->text), "");
    holderObject->PutMember(u"value", host->Context(), Avm1Value::FromString(u"later"));
    EXPECT_EQ(Avm1Testing::Narrow(field->text), "later");
}

TEST_F(Avm1ScriptHostRuntimeTest, ARegisteredClassBindsThePlacedClipAndConstructsIt) {
    SwfWriter writer(6, SwfRect{0, 4000, 0, 4000}, 12.0);
    Testing::SwfTagStream sprite;
    sprite.ShowFrame();
    writer.DefineSprite(3, 1, sprite);
    CoreTesting::ExportAssets(writer, {{3, "Hero"}});
    writer.ShowFrame();
    Testing::SwfPlaceObject place;
    place.depth = 1;
    place.characterId = 3;
    place.name = "hero";
    writer.PlaceObject2(place);
    writer.ShowFrame();
    Load(writer.Build());
    Avm1Context* context = host->Context();
    int constructed = 0;
    Avm1Function* hero = Avm1Function::CreateNative(
        false, [&constructed](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) {
            ++constructed;
            return Avm1Value();
        });
    Avm1Object* prototype = Avm1Object::Create();
    prototype->SetMember(u"kind", Avm1Value::FromString(u"hero"), context);
    hero->SetMember(u"prototype", Avm1Value::Object(prototype), context);
    context->GetGlobal()->SetMember(u"HeroClass", Avm1Value::Object(hero), context);
    ASSERT_TRUE(context->RegisterClass(u"Hero", hero));
    Frame();
    Frame();
    Display::MovieClip* clip = nullptr;
    for (Display::DisplayObject* child : runtime->rootClip->children) {
        if (child != nullptr && child->AsMovieClip() != nullptr) clip = child->AsMovieClip();
    }
    ASSERT_NE(clip, nullptr);
    Avm1Value kind;
    ASSERT_TRUE(context->WrapDisplayObject(clip)->TryGetMember(u"kind", context, kind));
    EXPECT_EQ(Avm1Testing::Narrow(Avm1Value::ToText(kind, context)), "hero");
    EXPECT_EQ(constructed, 1);
}

TEST_F(Avm1ScriptHostRuntimeTest, ShutDownClearsTheHostsHooks) {
    Load(CoreTesting::SimpleMovie(6));
    EXPECT_TRUE(static_cast<bool>(runtime->avm1ButtonLikeClip));
    ASSERT_NE(runtime->movieInput, nullptr);
    runtime->Unload();
    EXPECT_FALSE(static_cast<bool>(runtime->avm1ButtonLikeClip));
    EXPECT_EQ(runtime->movieInput, nullptr);
    EXPECT_EQ(runtime->inputManager, nullptr);
}

TEST_F(Avm1ScriptHostRuntimeTest, InitActionsRunOnceBeforeTheFramesActions) {
    SwfWriter writer(6, SwfRect{0, 4000, 0, 4000}, 12.0);
    Testing::SwfTagStream sprite;
    sprite.ShowFrame();
    writer.DefineSprite(3, 1, sprite);
    writer.DoAction(TraceBlock("frame"));
    writer.DoInitAction(3, TraceBlock("init"));
    writer.DoInitAction(3, TraceBlock("second block of the sprite"));
    writer.ShowFrame();
    writer.ShowFrame();
    Load(writer.Build());
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(Traced(), "init\nframe\nframe\n");
}

// A native function that appends |text| to |log| when called.
Avm1Function* Logger(std::vector<std::string>& log, const std::string& text) {
    return Avm1Function::CreateNative(false,
                                      [&log, text](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) {
                                          log.push_back(text);
                                          return Avm1Value();
                                      });
}

TEST_F(Avm1ScriptHostRuntimeTest, OnEnterFrameOfTheRootRunsEveryFrame) {
    Load(CoreTesting::SimpleMovie(6));
    Avm1Context* context = host->Context();
    context->WrapDisplayObject(runtime->rootClip)
        ->PutMember(u"onEnterFrame", context, Avm1Value::Object(Logger(traced, "enter")));
    Frame();
    Frame();
    const std::size_t seen = traced.size();
    EXPECT_GE(seen, 1u);
    Frame();
    EXPECT_EQ(traced.size(), seen + 1);
    EXPECT_EQ(traced.back(), "enter");
}

TEST_F(Avm1ScriptHostRuntimeTest, KeyAndMouseListenersHearTheInputManager) {
    Load(ButtonMovie());
    Frame();
    Avm1Context* context = host->Context();
    Avm1Object* listener = Avm1Object::Create();
    listener->PutMember(u"onKeyDown", context, Avm1Value::Object(Logger(traced, "keyDown")));
    listener->PutMember(u"onKeyUp", context, Avm1Value::Object(Logger(traced, "keyUp")));
    listener->PutMember(u"onMouseDown", context, Avm1Value::Object(Logger(traced, "mouseDown")));
    for (const char16_t* name : {u"Key", u"Mouse"}) {
        Avm1Value broadcaster;
        ASSERT_TRUE(context->GetGlobal()->TryGetMember(name, context, broadcaster));
        Avm1Value listeners;
        ASSERT_TRUE(broadcaster.AsObject()->TryGetMember(u"_listeners", context, listeners));
        auto* list = dynamic_cast<Avm1Array*>(listeners.AsObject());
        ASSERT_NE(list, nullptr);
        list->Push(Avm1Value::Object(listener));
    }
    traced.clear();
    runtime->movieInput->InjectKey(65, 97, true, 0);
    runtime->UpdateInput();
    runtime->movieInput->InjectKey(65, 97, false, 0);
    runtime->UpdateInput();
    runtime->movieInput->SetExternalPointerState(1, 1, true, {100.0f, 100.0f});
    const std::string text = Traced();
    EXPECT_NE(text.find("keyDown\n"), std::string::npos) << text;
    EXPECT_NE(text.find("keyUp\n"), std::string::npos) << text;
    EXPECT_NE(text.find("mouseDown\n"), std::string::npos) << text;
    EXPECT_LT(text.find("keyDown\n"), text.find("keyUp\n")) << text;
}

TEST_F(Avm1ScriptHostRuntimeTest, KeyListenersHearAKeyBeforeTheKeyPressAndAfterTheFocusedButton) {
    SwfWriter writer(6, SwfRect{0, 4000, 0, 4000}, 12.0);
    writer.DefineShape(1, SwfRect{0, 4000, 0, 4000}, Testing::SwfRgba{0, 128, 255, 255});
    writer.Tag(34, Avm1HostTesting::DefineButton2(2, 1, {{32 << 9, TraceBlock("keyPress")}}));
    Testing::SwfTagStream sprite;
    sprite.ShowFrame();
    writer.DefineSprite(3, 1, sprite);
    Testing::SwfPlaceObject place;
    place.depth = 1;
    place.characterId = 2;
    writer.PlaceObject2(place);
    writer.Tag(26,
               Avm1HostTesting::PlaceWithClipActions(
                   2, 3, "clip", {{Flags::KeyDown, TraceBlock("clip down")}, {Flags::KeyUp, TraceBlock("clip up")}}));
    writer.ShowFrame();
    Load(writer.Build());
    Frame();
    Display::ButtonObject* button = FindButton(*runtime);
    ASSERT_NE(button, nullptr);
    Avm1Context* context = host->Context();
    Avm1Object* self = context->WrapDisplayObject(button);
    ASSERT_NE(self, nullptr);
    self->PutMember(u"onKeyDown", context, Avm1Value::Object(Logger(traced, "button down")));
    self->PutMember(u"onKeyUp", context, Avm1Value::Object(Logger(traced, "button up")));
    Avm1Object* listener = Avm1Object::Create();
    listener->PutMember(u"onKeyDown", context, Avm1Value::Object(Logger(traced, "listener down")));
    listener->PutMember(u"onKeyUp", context, Avm1Value::Object(Logger(traced, "listener up")));
    Avm1Value key;
    ASSERT_TRUE(context->GetGlobal()->TryGetMember(u"Key", context, key));
    Avm1Value listeners;
    ASSERT_TRUE(key.AsObject()->TryGetMember(u"_listeners", context, listeners));
    auto* list = dynamic_cast<Avm1Array*>(listeners.AsObject());
    ASSERT_NE(list, nullptr);
    list->Push(Avm1Value::Object(listener));
    runtime->stage->SetFocus(button, true);
    runtime->stage->keyboardFocusMode = 1;
    ASSERT_EQ(runtime->stage->focusedObject, button);
    traced.clear();
    runtime->movieInput->InjectKey(32, 32, true, 0);
    runtime->UpdateInput();
    EXPECT_EQ(Traced(), "clip down\nbutton down\nlistener down\nkeyPress\n");
    traced.clear();
    runtime->movieInput->InjectKey(32, 32, false, 0);
    runtime->UpdateInput();
    EXPECT_EQ(Traced(), "clip up\nbutton up\nlistener up\n");
}

TEST_F(Avm1ScriptHostRuntimeTest, IntervalsAdvanceWithTheMoviesFrames) {
    Load(CoreTesting::SimpleMovie(6));
    Avm1Context* context = host->Context();
    Avm1Value setInterval;
    ASSERT_TRUE(context->GetGlobal()->TryGetMember(u"setInterval", context, setInterval));
    auto* schedule = dynamic_cast<Avm1Function*>(setInterval.AsObject());
    ASSERT_NE(schedule, nullptr);
    // 100 ms at 24 frames a second: due on the third frame.
    schedule->InvokeAsScriptFrame(context, Avm1Value(),
                                  {Avm1Value::Object(Logger(traced, "tick")), Avm1Value::Number(100)});
    EXPECT_TRUE(traced.empty());
    Frame();
    Frame();
    EXPECT_TRUE(traced.empty());
    Frame();
    EXPECT_EQ(traced.size(), 1u);
    runtime->playing = false;  // paused: timers stand still
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(traced.size(), 1u);
}

TEST_F(Avm1ScriptHostRuntimeTest, SavesAreFlushedWhenTheMovieCloses) {
    Load(CoreTesting::SimpleMovie(6));
    int flushed = 0;
    host->Context()->AddFlushHandler([&flushed] { ++flushed; });
    runtime->Unload();
    EXPECT_EQ(flushed, 1);
}

TEST(Avm1ScriptHostNavigation, ScriptUrlsAndLocalFilesOfRemoteMoviesAreRefused) {
    struct Case {
        const char16_t* movie;
        const char16_t* url;
        bool allowed;
    };
    const Case cases[] = {
        {u"http://site/a.swf", u"http://other/page", true},      {u"http://site/a.swf", u"HTTPS://other/page", true},
        {u"http://site/a.swf", u"mailto:someone@site", true},    {u"http://site/a.swf", u"next.html", true},
        {u"http://site/a.swf", u"javascript:alert(1)", false},   {u"http://site/a.swf", u" JavaScript:alert(1)", false},
        {u"http://site/a.swf", u"java\tscript:alert(1)", false}, {u"file:///home/a.swf", u"vbscript:x", false},
        {u"http://site/a.swf", u"file:///etc/passwd", false},    {u"https://site/a.swf", u"FILE:///etc/passwd", false},
        {u"file:///home/a.swf", u"file:///home/b.html", true},   {u"file:///home/a.swf", u"ftp://site/x", false},
        {u"file:///home/a.swf", u"data:text/html,x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Avm1Testing::Narrow(c.url));
        EXPECT_EQ(Avm1ScriptMachineHost::NavigationRefusal(c.movie, c.url).empty(), c.allowed);
    }
}

TEST_F(Avm1ScriptHostRuntimeTest, TheHostsNavigationHandlerNeverSeesARefusedUrl) {
    runtime->movieUrl = u"http://site/movie.swf";
    Load(CoreTesting::SimpleMovie(6));
    std::vector<std::string> opened;
    runtime->AddAvm1NavigationHandler(
        [&opened](const Avm1NavigationRequest& request) { opened.push_back(Avm1Testing::Narrow(request.url)); });
    bool isFsCommand = false;
    host->Context()->GetUrl(u"javascript:alert(1)", u"_self", 0, false, false, false, nullptr, isFsCommand);
    host->Context()->GetUrl(u"file:///etc/passwd", u"_blank", 0, false, false, false, nullptr, isFsCommand);
    host->Context()->GetUrl(u"http://other/", u"_blank", 0, false, false, false, nullptr, isFsCommand);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "http://other/");
    EXPECT_TRUE(CoreTesting::HasIssue(*runtime->diagnostics, "was refused: script URLs are not opened."));
}

TEST_F(Avm1ScriptHostRuntimeTest, ANewExternalHandlerReachesTheLiveContext) {
    Load(CoreTesting::SimpleMovie(8));
    EXPECT_FALSE(host->Context()->externalCallHandler);
    std::vector<std::string> calls;
    runtime->SetExternalHandler([&calls](const std::u16string& name, const std::vector<Core::SwfExternalValue>&) {
        calls.push_back(Avm1Testing::Narrow(name));
        return Core::SwfExternalValue{};
    });
    ASSERT_TRUE(host->Context()->externalCallHandler);
    host->Context()->externalCallHandler(u"ping", {});
    EXPECT_EQ(calls, std::vector<std::string>{"ping"});
    runtime->SetExternalHandler(nullptr);
    EXPECT_FALSE(host->Context()->externalCallHandler);
}

TEST_F(Avm1ScriptHostRuntimeTest, WorkRunAfterActionsWaitsForThePostActionsInOrder) {
    Load(CoreTesting::SimpleMovie(6));
    Avm1Context* context = host->Context();
    std::vector<int> order;
    context->RunAfterActions([&order, context] {
        order.push_back(1);
        context->RunAfterActions([&order] { order.push_back(3); });
    });
    context->RunAfterActions([&order] {
        order.push_back(2);
        throw std::runtime_error("boom");
    });
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(runtime->avm1PostActionCallbacks.size(), 2u);
    EXPECT_EQ(context->PendingAsyncCallbacks(), 0u);
    host->RunPostActions(*runtime);
    // A failure is reported and the rest still runs; work queued meanwhile runs in the same drain.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(runtime->avm1PostActionCallbacks.empty());
    EXPECT_TRUE(CoreTesting::HasIssue(*runtime->diagnostics, "AVM1 post-action callback failed: boom"));
}

// getURL into a window with no host handler: the runtime opens http and https
// pages in the browser when web links are on, and nothing else.
class Avm1WebLinkTest : public Avm1ScriptHostRuntimeTest {
protected:
    void SetUp() override {
        Avm1ScriptHostRuntimeTest::SetUp();
        PlayerPrefs::SetInt("Veltrane.Library.OpenWebLinks", 1);
        runtime->openWebPage = [this](const std::string& url) { opened.push_back(url); };
    }
    void TearDown() override {
        PlayerPrefs::SetInt("Veltrane.Library.OpenWebLinks", 0);
        Avm1ScriptHostRuntimeTest::TearDown();
    }
    bool GetUrl(const std::u16string& url, bool loadTarget = false, bool loadVariables = false) {
        bool isFsCommand = false;
        return host->Context()->GetUrl(url, u"_blank", 0, loadTarget, loadVariables, false, nullptr, isFsCommand);
    }
    std::vector<std::string> opened;
};

TEST_F(Avm1WebLinkTest, OnlyWebPagesOfWindowRequestsOpen) {
    runtime->movieUrl = u"file:///home/games/movie.swf";
    Load(CoreTesting::SimpleMovie(6));
    // The runtime's own handler answers, so no request is left without one.
    EXPECT_TRUE(GetUrl(u"  HTTPS://site/page?a=1 "));
    EXPECT_TRUE(GetUrl(u"http://other/"));
    EXPECT_TRUE(GetUrl(u"javascript:alert(1)"));
    EXPECT_TRUE(GetUrl(u"mailto:someone@site"));
    EXPECT_TRUE(GetUrl(u"next.html"));
    EXPECT_TRUE(GetUrl(u"file:///etc/passwd"));
    EXPECT_TRUE(GetUrl(u"http://site/with\nbreak"));
    EXPECT_TRUE(GetUrl(u"http://site/vars.txt", false, true));
    EXPECT_TRUE(GetUrl(u"http://site/clip.swf", true, false));
    EXPECT_EQ(opened, (std::vector<std::string>{"HTTPS://site/page?a=1", "http://other/"}));
    EXPECT_FALSE(CoreTesting::HasIssue(*runtime->diagnostics, "has no host navigation handler"));
}

TEST_F(Avm1WebLinkTest, AHostHandlerTakesEveryRequest) {
    Load(CoreTesting::SimpleMovie(6));
    std::vector<std::string> handled;
    runtime->AddAvm1NavigationHandler(
        [&handled](const Avm1NavigationRequest& request) { handled.push_back(Avm1Testing::Narrow(request.url)); });
    EXPECT_TRUE(GetUrl(u"http://site/page"));
    EXPECT_EQ(handled, std::vector<std::string>{"http://site/page"});
    EXPECT_TRUE(opened.empty());
}

TEST_F(Avm1WebLinkTest, WebLinksOffOrAnAutomatedRunOpenNothingAndSaySo) {
    Load(CoreTesting::SimpleMovie(6));
    runtime->diagnostics->SetLevel(2);
    PlayerPrefs::SetInt("Veltrane.Library.OpenWebLinks", 0);
    GetUrl(u"http://site/off");
    EXPECT_TRUE(CoreTesting::HasIssue(
        *runtime->diagnostics,
        "getURL('http://site/off') not opened: web links are off (Settings > Appearance > Open web links)."));
    PlayerPrefs::SetInt("Veltrane.Library.OpenWebLinks", 1);
    runtime->automatedHost = true;
    GetUrl(u"http://site/automated");
    EXPECT_TRUE(CoreTesting::HasIssue(*runtime->diagnostics,
                                      "getURL('http://site/automated') not opened: automated host has no browser."));
    runtime->automatedHost = false;
    runtime->openWebPage = nullptr;
    GetUrl(u"http://site/nohost");
    EXPECT_TRUE(CoreTesting::HasIssue(*runtime->diagnostics,
                                      "getURL('http://site/nohost') failed: no platform host can open URLs."));
    runtime->openWebPage = [](const std::string&) { throw std::runtime_error("no browser installed"); };
    GetUrl(u"http://site/throws");
    EXPECT_TRUE(
        CoreTesting::HasIssue(*runtime->diagnostics, "getURL('http://site/throws') failed: no browser installed"));
    EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace Veltrane::Avm1

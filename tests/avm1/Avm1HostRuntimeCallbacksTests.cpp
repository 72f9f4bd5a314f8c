// The host callbacks the script host fills from the runtime, each driven by a
// writer-made movie: text fields, library bitmaps, drawing into bitmaps and
// bitmap fills through the shell's hooks, the stage's display state, the
// input method, target paths of the display builtins and the core builtins'
// runtime services.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "avm1/Avm1BuiltinsHost.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1ScriptMachineHost.h"
#include "base/SwfDiagnostics.h"
#include "core/ISwfInputManager.h"
#include "core/SwfInputMethod.h"
#include "core/SwfStartupWrapperTracker.h"
#include "display/MovieClip.h"
#include "input/SwfInputManager.h"
#include "display/Stage.h"
#include "display/SwfBitmapSurface.h"
#include "display/TextFieldObject.h"
#include "tags/SwfPlaceCommand.h"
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
using Testing::Avm1PushValue;
using Testing::Bytes;
using Testing::SwfRect;
using Testing::SwfWriter;

// Pushes the value of a dotted path ("flash.display.BitmapData"): the first
// name as a variable, the rest as members.
void PushPath(Avm1Assembler& as, const std::string& path) {
    std::size_t start = 0;
    bool first = true;
    while (start <= path.size()) {
        std::size_t dot = path.find('.', start);
        if (dot == std::string::npos) dot = path.size();
        as.Push({path.substr(start, dot - start)});
        as.Op(first ? Avm1Op::GetVariable : Avm1Op::GetMember);
        first = false;
        start = dot + 1;
    }
}

// object.method(arguments...), its result left on the stack.
void CallMethod(Avm1Assembler& as, const std::string& object, const std::string& method,
                const std::vector<Avm1PushValue>& arguments) {
    for (std::size_t i = arguments.size(); i-- > 0;) as.Push({arguments[i]});
    as.Push({Avm1Int{static_cast<int32_t>(arguments.size())}});
    PushPath(as, object);
    as.Push({method});
    as.Op(Avm1Op::CallMethod);
}

// trace(object.member)
void TraceMember(Avm1Assembler& as, const std::string& path) {
    PushPath(as, path);
    as.Op(Avm1Op::Trace);
}

void SetMember(Avm1Assembler& as, const std::string& object, const std::string& member, const Avm1PushValue& value) {
    PushPath(as, object);
    as.Push({member, value});
    as.Op(Avm1Op::SetMember);
}

Bytes TraceBlockOf(const std::string& text) {
    Avm1Assembler as;
    as.Trace(text);
    return as.Build();
}

// A 2 x 2 DefineBitsLossless2 of one ARGB colour.
void LosslessBitmap(SwfWriter& writer, uint16_t id, uint32_t argb) {
    Bytes pixels;
    for (int i = 0; i < 4; ++i) {
        pixels.push_back(static_cast<uint8_t>(argb >> 24));
        pixels.push_back(static_cast<uint8_t>(argb >> 16));
        pixels.push_back(static_cast<uint8_t>(argb >> 8));
        pixels.push_back(static_cast<uint8_t>(argb));
    }
    writer.DefineBitsLossless(id, 5, 2, 2, 0, Testing::ZlibCompress(pixels), true);
}

// o = {}; o[event] = function(a) { trace(prefix + a); }; broadcaster.addListener(o);
void AddTracingListener(Avm1Assembler& as, const std::string& broadcaster, const std::string& event,
                        const std::string& prefix) {
    as.Push({std::string("o"), Avm1Int{0}});
    as.Op(Avm1Op::InitObject);
    as.Op(Avm1Op::SetVariable);
    as.Push({std::string("o")});
    as.Op(Avm1Op::GetVariable);
    as.Push({event});
    as.DefineFunction("", {"a"}, [prefix](Avm1Assembler& body) {
        body.Push({prefix, std::string("a")});
        body.Op(Avm1Op::GetVariable);
        body.Op(Avm1Op::Add2);
        body.Op(Avm1Op::Trace);
    });
    as.Op(Avm1Op::SetMember);
    as.Push({std::string("o")});
    as.Op(Avm1Op::GetVariable);
    as.Push({Avm1Int{1}});
    PushPath(as, broadcaster);
    as.Push({std::string("addListener")});
    as.Op(Avm1Op::CallMethod);
    as.Op(Avm1Op::Pop);
}

// A Key listener whose onKeyDown asks for full screen and traces the state.
void AddFullScreenKeyListener(Avm1Assembler& as) {
    as.Push({std::string("k"), Avm1Int{0}});
    as.Op(Avm1Op::InitObject);
    as.Op(Avm1Op::SetVariable);
    as.Push({std::string("k")});
    as.Op(Avm1Op::GetVariable);
    as.Push({std::string("onKeyDown")});
    as.DefineFunction("", {}, [](Avm1Assembler& body) {
        SetMember(body, "Stage", "displayState", std::string("fullScreen"));
        TraceMember(body, "Stage.displayState");
    });
    as.Op(Avm1Op::SetMember);
    as.Push({std::string("k")});
    as.Op(Avm1Op::GetVariable);
    as.Push({Avm1Int{1}});
    PushPath(as, "Key");
    as.Push({std::string("addListener")});
    as.Op(Avm1Op::CallMethod);
    as.Op(Avm1Op::Pop);
}

class Avm1HostRuntimeCallbacksTest : public Avm1HostTesting::Avm1RuntimeFixture {
protected:
    // A SWF 8 movie whose first frame runs the script (and stops).
    Bytes Movie(const Avm1Assembler& script, const std::function<void(SwfWriter&)>& library = nullptr) {
        SwfWriter writer(8, SwfRect{0, 4000, 0, 4000}, 12.0);
        if (library) library(writer);
        Avm1Assembler stop;
        stop.Op(Avm1Op::Stop);
        writer.DoAction(stop.Build());
        writer.DoAction(script.Build()).ShowFrame();
        return writer.Build();
    }
};

TEST_F(Avm1HostRuntimeCallbacksTest, CreateTextFieldPlacesAFieldThroughTheRuntime) {
    Avm1Assembler as;
    CallMethod(as, "_root", "createTextField", {std::string("t"), 5.0, 10.0, 20.0, -100.0, 50.0});
    as.Op(Avm1Op::Trace);  // SWF 8: the new field
    TraceMember(as, "t._x");
    SetMember(as, "t", "text", std::string("hello"));
    TraceMember(as, "t.text");
    Load(Movie(as));
    Frame();
    EXPECT_EQ(Traced(), "_level0.t\n10\nhello\n");
    Display::DisplayObject* child = nullptr;
    ASSERT_TRUE(runtime->rootClip->depthMap.TryGetValue(5 + 16384, child));
    auto* field = dynamic_cast<Display::TextFieldObject*>(child);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text, u"hello");
    // The width's absolute value in twips.
    EXPECT_EQ(field->textBounds.xMax - field->textBounds.xMin, 2000);
}

TEST_F(Avm1HostRuntimeCallbacksTest, TheVariablePropertyBindsBothWays) {
    Avm1Assembler as;
    CallMethod(as, "_root", "createTextField", {std::string("t"), 1.0, 0.0, 0.0, 100.0, 20.0});
    as.Op(Avm1Op::Pop);
    as.SetVariable("score", std::string("7"));
    SetMember(as, "t", "variable", std::string("score"));
    TraceMember(as, "t.text");  // bound at once: the variable's value
    as.SetVariable("score", std::string("8"));
    TraceMember(as, "t.text");
    SetMember(as, "t", "text", std::string("typed"));
    as.Push({std::string("score")});
    as.Op(Avm1Op::GetVariable);
    as.Op(Avm1Op::Trace);
    Load(Movie(as));
    Frame();
    EXPECT_EQ(Traced(), "7\n8\ntyped\n");
}

TEST_F(Avm1HostRuntimeCallbacksTest, LoadBitmapFindsAnExportedLibraryBitmap) {
    Avm1Assembler as;
    CallMethod(as, "flash.display.BitmapData", "loadBitmap", {std::string("pic")});
    as.Push({std::string("b")});
    as.Op(Avm1Op::StackSwap);
    as.Op(Avm1Op::SetVariable);
    TraceMember(as, "b.width");
    CallMethod(as, "b", "getPixel", {Avm1Int{1}, Avm1Int{1}});
    as.Op(Avm1Op::Trace);
    CallMethod(as, "flash.display.BitmapData", "loadBitmap", {std::string("none")});
    as.Op(Avm1Op::Trace);
    Load(Movie(as, [](SwfWriter& writer) {
        LosslessBitmap(writer, 9, 0xFF336699u);
        CoreTesting::ExportAssets(writer, {{9, "pic"}});
    }));
    Frame();
    EXPECT_EQ(Traced(), "2\n" + std::to_string(0x336699) + "\nnull\n");
}

TEST_F(Avm1HostRuntimeCallbacksTest, DrawAndBitmapFillsGoThroughTheShellsHooks) {
    Avm1Assembler as;
    as.Push({std::string("b"), Avm1Int{0}, Avm1Int{4}, Avm1Int{4}, Avm1Int{3}});
    PushPath(as, "flash.display");
    as.Push({std::string("BitmapData")});
    as.Op(Avm1Op::NewMethod);
    as.Op(Avm1Op::SetVariable);
    // b.draw(_root); trace(b.getPixel(0, 0)); _root.beginBitmapFill(b);
    PushPath(as, "_root");
    as.Push({Avm1Int{1}});
    PushPath(as, "b");
    as.Push({std::string("draw")});
    as.Op(Avm1Op::CallMethod);
    as.Op(Avm1Op::Pop);
    CallMethod(as, "b", "getPixel", {Avm1Int{0}, Avm1Int{0}});
    as.Op(Avm1Op::Trace);
    PushPath(as, "b");
    as.Push({Avm1Int{1}});
    PushPath(as, "_root");
    as.Push({std::string("beginBitmapFill")});
    as.Op(Avm1Op::CallMethod);
    as.Op(Avm1Op::Pop);
    int draws = 0;
    int fills = 0;
    Display::DisplayObject* drawn = nullptr;
    std::shared_ptr<Display::SwfBitmapSurface> drawnSurface;
    std::shared_ptr<Display::SwfBitmapSurface> filled;
    // Installed before load as the shell does; read at each call.
    runtime->drawToBitmap = [&](Display::DisplayObject* object,
                                const std::shared_ptr<Display::SwfBitmapSurface>& surface, const Types::Matrix2D&,
                                const Types::ColorTransform&) {
        ++draws;
        drawn = object;
        drawnSurface = surface;
        surface->FillRect(0, 0, surface->width, surface->height, 0xFF00FF00u);
    };
    runtime->registerScriptBitmap = [&](const std::shared_ptr<Display::SwfBitmapSurface>& surface) {
        ++fills;
        filled = surface;
        return std::uint16_t{65000};
    };
    Load(Movie(as));
    Frame();
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(drawn, runtime->rootClip);
    EXPECT_EQ(Traced(), std::to_string(0x00FF00) + "\n");
    EXPECT_EQ(fills, 1);
    EXPECT_EQ(filled, drawnSurface);
}

TEST_F(Avm1HostRuntimeCallbacksTest, StageDisplayStateAsksTheHostOnceAndNotifiesOnce) {
    bool hostFull = false;
    std::vector<bool> asked;
    runtime->hostIsFullScreen = [&] { return hostFull; };
    runtime->hostSetFullScreen = [&](bool on) { asked.push_back(on); };
    Avm1Assembler as;
    AddTracingListener(as, "Stage", "onFullScreen", "full ");
    AddFullScreenKeyListener(as);
    TraceMember(as, "Stage.displayState");
    Load(Movie(as));
    Frame();
    EXPECT_EQ(Traced(), "normal\n");
    traced.clear();

    host->DispatchAvm1GlobalEvent(*runtime, Tags::SwfClipEventFlags::KeyDown);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0]);
    EXPECT_EQ(Traced(), "full true\nfullScreen\n");
    // The host reaches full screen: the change was the script's, told already.
    hostFull = true;
    Frame();
    Frame();
    EXPECT_EQ(Traced(), "full true\nfullScreen\n");
    EXPECT_TRUE(runtime->fullScreen.movieEntered);
}

TEST_F(Avm1HostRuntimeCallbacksTest, OnlyAClickOrKeyPressMayAskForFullScreen) {
    std::vector<bool> asked;
    runtime->hostIsFullScreen = [] { return false; };
    runtime->hostSetFullScreen = [&](bool on) { asked.push_back(on); };
    Avm1Assembler as;
    AddTracingListener(as, "Stage", "onFullScreen", "full ");
    AddFullScreenKeyListener(as);
    // A frame script on its own is refused: no host call, no event, the state stays.
    SetMember(as, "Stage", "displayState", std::string("fullScreen"));
    TraceMember(as, "Stage.displayState");
    Load(Movie(as));
    Frame();
    EXPECT_EQ(Traced(), "normal\n");
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(CoreTesting::HasIssue(
        *runtime->diagnostics, "Stage.displayState = \"fullScreen\" was refused: it needs a click or key press."));
    traced.clear();
    // The same request from the listener of a key press goes through.
    host->DispatchAvm1GlobalEvent(*runtime, Tags::SwfClipEventFlags::KeyDown);
    EXPECT_EQ(asked, std::vector<bool>{true});
    EXPECT_EQ(Traced(), "full true\nfullScreen\n");
}

TEST_F(Avm1HostRuntimeCallbacksTest, TheInputMethodsCommitsReachImeListeners) {
    Avm1Assembler as;
    AddTracingListener(as, "System.IME", "onIMEComposition", "ime ");
    CallMethod(as, "System.IME", "getConversionMode", {});
    as.Op(Avm1Op::Trace);
    Load(Movie(as));
    runtime->InputMethod().conversionMode = u"ALPHANUMERIC_HALF";
    Frame();
    runtime->InputMethod().compositionCommitted.Invoke(u"abc");
    Frame();
    EXPECT_EQ(Traced(), "ALPHANUMERIC_HALF\nime abc\n");
}

TEST_F(Avm1HostRuntimeCallbacksTest, DisplayBuiltinsResolveTargetsByTheInterpretersRules) {
    // Clips a (depth 1) and b (depth 2); a.swapDepths("_level0.b") through the
    // interpreter's path rules.
    Avm1Assembler as;
    CallMethod(as, "_root", "createEmptyMovieClip", {std::string("a"), Avm1Int{1}});
    as.Op(Avm1Op::Pop);
    CallMethod(as, "_root", "createEmptyMovieClip", {std::string("b"), Avm1Int{2}});
    as.Op(Avm1Op::Pop);
    CallMethod(as, "a", "swapDepths", {std::string("_level0.b")});
    as.Op(Avm1Op::Pop);
    CallMethod(as, "a", "getDepth", {});
    as.Op(Avm1Op::Trace);
    CallMethod(as, "b", "swapDepths", {std::string("_root.a")});
    as.Op(Avm1Op::Pop);
    CallMethod(as, "b", "getDepth", {});
    as.Op(Avm1Op::Trace);
    Load(Movie(as));
    Frame();
    EXPECT_EQ(Traced(), "2\n2\n");
}

TEST_F(Avm1HostRuntimeCallbacksTest, CoreBuiltinsSeeTheMoviesUrlAndSandbox) {
    Avm1Assembler as;
    TraceMember(as, "System.security.sandboxType");
    CallMethod(as, "System", "showSettings", {Avm1Int{1}});
    as.Op(Avm1Op::Pop);
    std::vector<std::u16string> panels;
    runtime->SettingsPanelRequested.Add([&panels](const std::u16string& panel) { panels.push_back(panel); });
    Load(Movie(as));
    EXPECT_EQ(host->Context()->builtinsHost != nullptr, true);
    Frame();
    EXPECT_EQ(Traced(), "localWithFile\n");
    EXPECT_EQ(panels, std::vector<std::u16string>{u"localStorage"});
    // A movie from the web is remote.
    ASSERT_TRUE(host->Context()->builtinsHost->movieUrl);
    runtime->movieUrl = u"https://example.com/game.swf";
    runtime->movieContexts.front()->url = runtime->movieUrl;
    traced.clear();
    Avm1Assembler again;
    TraceMember(again, "System.security.sandboxType");
    host->RunClipActions(*runtime->rootClip, std::make_shared<std::vector<uint8_t>>(again.BuildWithEnd()));
    EXPECT_EQ(Traced(), "remote\n");
}

// A startup wrapper: frame 1 stops, reads the sandbox and calls loadMovie;
// frame 2 is the content. |navigate| adds a getURL to a browser window.
Bytes StartupWrapper(bool navigate) {
    SwfWriter writer(6, SwfRect{0, 4000, 0, 4000}, 12.0);
    Avm1Assembler first;
    first.Op(Avm1Op::Stop);
    TraceMember(first, "System.security.sandboxType");
    first.Push({std::string("none.swf"), std::string("_root"), Avm1Int{2}, std::string("loadMovie")});
    first.Op(Avm1Op::CallFunction);
    first.Op(Avm1Op::Pop);
    if (navigate) first.GetUrl("http://example.com/", "_blank");
    writer.DoAction(first.Build()).ShowFrame();
    Avm1Assembler second;
    second.Op(Avm1Op::Stop);
    second.Trace(std::string("content"));
    writer.DoAction(second.Build()).ShowFrame();
    return writer.Build();
}

TEST_F(Avm1HostRuntimeCallbacksTest, AWatchedStartupWrapperThatCannotLoadPlaysOn) {
    runtime->startupWrapperWatch = true;
    Load(StartupWrapper(false));
    ASSERT_NE(host->StartupWrapper(), nullptr);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(Traced(), "localWithFile\n");
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(Traced(), "localWithFile\ncontent\n");
    EXPECT_TRUE(host->StartupWrapper()->Finished());
}

TEST_F(Avm1HostRuntimeCallbacksTest, AStartupWrapperIsLeftAloneWithoutTheWatchOrAfterANavigation) {
    for (const bool navigate : {false, true}) {
        runtime->startupWrapperWatch = navigate;
        traced.clear();
        Load(StartupWrapper(navigate));
        for (int i = 0; i < 8; ++i) Frame();
        EXPECT_EQ(Traced(), "localWithFile\n") << navigate;
        EXPECT_EQ(host->StartupWrapper()->Finished(), navigate);
    }
}

TEST_F(Avm1HostRuntimeCallbacksTest, RecordsQueuedSinceAMarkerRunFirstInitialisationThenConstruction) {
    Avm1Assembler nothing;
    Load(Movie(nothing));
    Frame();
    traced.clear();
    namespace Flags = Tags::SwfClipEventFlags;
    auto queue = [&](std::uint32_t flag, const std::string& text, std::uint64_t sequence) {
        Core::ClipActionRecord record;
        record.kind = Core::ClipActionKind::ClipActions;
        record.target = runtime->rootClip;
        record.thisObject = runtime->rootClip;
        record.flags = flag;
        Avm1Assembler as;
        as.Trace(text);
        record.actions = std::make_shared<std::vector<uint8_t>>(as.BuildWithEnd());
        record.sequence = sequence;
        runtime->EnqueueClipAction(record);
    };
    queue(Flags::Initialize, "old init", 10);
    queue(0, "action", 11);
    queue(Flags::Construct, "construct", 12);
    queue(Flags::Initialize, "new init", 13);
    host->RunClipActionsQueuedSince(10);
    EXPECT_EQ(Traced(), "new init\nconstruct\n");
    // The rest keep their order for the drain.
    Frame();
    EXPECT_EQ(Traced().substr(0, 28), "new init\nconstruct\nold init\n");
    EXPECT_NE(Traced().find("action\n"), std::string::npos);
    // The context reads the runtime's counter.
    ASSERT_TRUE(host->Context()->clipActionSequence);
    EXPECT_EQ(host->Context()->clipActionSequence(), static_cast<std::int64_t>(runtime->LastClipActionSequence()));
}

// btn.onPress = function() { trace("pressed"); }
void GiveOnPress(Avm1Assembler& as, const std::string& clip) {
    PushPath(as, clip);
    as.Push({std::string("onPress")});
    as.DefineFunction("", {}, [](Avm1Assembler& body) { body.Trace(std::string("pressed")); });
    as.Op(Avm1Op::SetMember);
}

Display::DisplayObject* Child(Core::SwfRuntime& runtime, const char16_t* name) {
    for (Display::DisplayObject* child : runtime.rootClip->children) {
        if (child != nullptr && child->name && *child->name == name) return child;
    }
    return nullptr;
}

TEST_F(Avm1HostRuntimeCallbacksTest, TheStageResolvesAClipsHitAreaFromItsScriptObject) {
    Avm1Assembler as;
    GiveOnPress(as, "btn");
    Load(Avm1HostTesting::TwoClipsMovie(as));
    Frame();
    Display::DisplayObject* btn = Child(*runtime, u"btn");
    Display::DisplayObject* area = Child(*runtime, u"area");
    ASSERT_NE(btn, nullptr);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(runtime->ResolvePointerTargetAtPoint({500.0f, 500.0f}), btn);

    const auto setArea = [&](bool none) {
        Avm1Assembler as;
        PushPath(as, "btn");
        as.Push({std::string("hitArea")});
        if (none)
            as.Push({Testing::Avm1Null{}});
        else
            PushPath(as, "area");
        as.Op(Avm1Op::SetMember);
        host->RunClipActions(*runtime->rootClip, std::make_shared<std::vector<uint8_t>>(as.BuildWithEnd()));
    };
    setArea(false);
    ASSERT_TRUE(runtime->stage->hitAreaResolver);
    EXPECT_EQ(runtime->stage->hitAreaResolver(btn->AsMovieClip()), area);
    // Only a clip: other values, and the clip itself, name no hit area.
    setArea(true);
    EXPECT_EQ(runtime->stage->hitAreaResolver(btn->AsMovieClip()), nullptr);
    EXPECT_EQ(runtime->stage->hitAreaResolver(area->AsMovieClip()), nullptr);
}

TEST_F(Avm1HostRuntimeCallbacksTest, AScriptHitAreaDecidesWhereThePointerFindsTheClip) {
    // btn.onPress = ...; btn.hitArea = area; area._visible = false;
    Avm1Assembler as;
    GiveOnPress(as, "btn");
    PushPath(as, "btn");
    as.Push({std::string("hitArea")});
    PushPath(as, "area");
    as.Op(Avm1Op::SetMember);
    SetMember(as, "area", "_visible", false);
    Load(Avm1HostTesting::TwoClipsMovie(as));
    Frame();
    Display::DisplayObject* btn = Child(*runtime, u"btn");
    ASSERT_NE(btn, nullptr);
    ASSERT_EQ(btn->AsMovieClip()->hitArea, nullptr);  // only the script names it
    // The hidden area answers for the clip; the clip's own square no longer does.
    EXPECT_EQ(runtime->ResolvePointerTargetAtPoint({2500.0f, 500.0f}), btn);
    EXPECT_EQ(runtime->ResolvePointerTargetAtPoint({500.0f, 500.0f}), runtime->stage);

    // Cleared by script, the clip's own content counts again.
    Avm1Assembler clear;
    SetMember(clear, "btn", "hitArea", Testing::Avm1Null{});
    host->RunClipActions(*runtime->rootClip, std::make_shared<std::vector<uint8_t>>(clear.BuildWithEnd()));
    EXPECT_EQ(runtime->ResolvePointerTargetAtPoint({500.0f, 500.0f}), btn);
    EXPECT_EQ(runtime->ResolvePointerTargetAtPoint({2500.0f, 500.0f}), runtime->stage);
}

TEST_F(Avm1HostRuntimeCallbacksTest, DragEventsWhileHeldReachOnlyMenusAndThePressedObjectsHolders) {
    Avm1Assembler as;
    for (const char* clip : {"btn", "area"}) {
        PushPath(as, clip);
        as.Push({std::string("onDragOver")});
        as.DefineFunction("", {}, [clip](Avm1Assembler& body) { body.Trace(std::string("over ") + clip); });
        as.Op(Avm1Op::SetMember);
    }
    Load(Avm1HostTesting::TwoClipsMovie(as));
    Frame();
    Display::DisplayObject* btn = Child(*runtime, u"btn");
    Display::DisplayObject* area = Child(*runtime, u"area");
    ASSERT_NE(runtime->movieInput, nullptr);
    traced.clear();
    // The press was on btn's shape and the button is held.
    runtime->movieInput->pressedTarget = static_cast<Display::DisplayObjectContainer*>(btn)->children.front();
    bool held = true;
    struct HeldInput final : Core::ISwfInputManager {
        bool* held;
        Types::Vector2 PointerPosition() const override { return {}; }
        void NoteUpdateFrames(std::int32_t) override {}
        bool PrimaryButtonDown() const override { return *held; }
    };
    auto fake = std::make_shared<HeldInput>();
    fake->held = &held;
    std::shared_ptr<Core::ISwfInputManager> real = runtime->inputManager;
    runtime->inputManager = fake;
    host->DeliverAvm1PointerEvent(*runtime, *area, Tags::SwfClipEventFlags::DragOver);
    host->DeliverAvm1PointerEvent(*runtime, *btn, Tags::SwfClipEventFlags::DragOver);
    EXPECT_EQ(Traced(), "over btn\n");
    // A menu clip takes it; so does any clip once the button is up.
    host->Context()->WrapDisplayObject(area)->SetMember(u"trackAsMenu", Avm1Value::Boolean(true), host->Context());
    host->DeliverAvm1PointerEvent(*runtime, *area, Tags::SwfClipEventFlags::DragOver);
    host->Context()->WrapDisplayObject(area)->SetMember(u"trackAsMenu", Avm1Value::Null(), host->Context());
    held = false;
    host->DeliverAvm1PointerEvent(*runtime, *area, Tags::SwfClipEventFlags::DragOver);
    EXPECT_EQ(Traced(), "over btn\nover area\nover area\n");
    runtime->inputManager = real;
    runtime->movieInput->pressedTarget = nullptr;
}

TEST_F(Avm1HostRuntimeCallbacksTest, SelectionSetFocusMakesTheClipThePointersOverTarget) {
    Avm1Assembler as;
    for (const char* clip : {"btn", "area"}) {
        for (const char* event : {"onRollOver", "onRollOut"}) {
            PushPath(as, clip);
            as.Push({std::string(event)});
            as.DefineFunction("", {},
                              [clip, event](Avm1Assembler& body) { body.Trace(std::string(event) + " " + clip); });
            as.Op(Avm1Op::SetMember);
        }
    }
    Load(Avm1HostTesting::TwoClipsMovie(as));
    Frame();
    traced.clear();
    for (const char* clip : {"btn", "area"}) {
        Avm1Assembler focus;
        PushPath(focus, clip);
        focus.Push({Avm1Int{1}});
        PushPath(focus, "Selection");
        focus.Push({std::string("setFocus")});
        focus.Op(Avm1Op::CallMethod);
        focus.Op(Avm1Op::Pop);
        host->RunClipActions(*runtime->rootClip, std::make_shared<std::vector<uint8_t>>(focus.BuildWithEnd()));
        Frame();
    }
    EXPECT_EQ(Traced(), "onRollOver btn\nonRollOut btn\nonRollOver area\n");
    EXPECT_EQ(runtime->movieInput->pointerTarget, Child(*runtime, u"area"));
}

TEST_F(Avm1HostRuntimeCallbacksTest, SetUpRunsFrameOneInitActionsInterleavedWithTheImportedLibrarys) {
    // The library: sprite 3 exported as "part", its init action traces "X".
    SwfWriter library(6, SwfRect{0, 2000, 0, 2000}, 12.0);
    Testing::SwfTagStream empty;
    empty.ShowFrame().End();
    library.DefineSprite(3, 1, empty);
    CoreTesting::ExportAssets(library, {{3, "part"}});
    library.DoInitAction(3, TraceBlockOf("X"));
    library.ShowFrame();

    // The main movie: init action A, the import of the library, init action B.
    SwfWriter main(6, SwfRect{0, 2000, 0, 2000}, 12.0);
    main.DefineSprite(1, 1, empty);
    main.DefineSprite(2, 1, empty);
    main.DoInitAction(1, TraceBlockOf("A"));
    CoreTesting::ImportAssets(main, "http://cdn.example/lib.swf", {{7, "part"}});
    main.DoInitAction(2, TraceBlockOf("B"));
    main.DoAction(TraceBlockOf("frame")).ShowFrame();

    runtime->movieUrl = u"http://site.example/main.swf";
    runtime->hostImportResolver = [&library](const Core::ImportRequest&) {
        auto source = std::make_shared<Core::SwfImportSource>();
        source->bytes = library.Build();
        return source;
    };
    Load(main.Build());
    EXPECT_EQ(Traced(), "A\nX\nB\n");
    // Each block runs once: the timeline reaching them later runs nothing again.
    Frame();
    EXPECT_EQ(Traced(), "A\nX\nB\nframe\n");
}

TEST_F(Avm1HostRuntimeCallbacksTest, TheClipboardIsWrittenOnlyFromAUsersClick) {
    // btn.onPress = function() { System.setClipboard("clicked"); }; System.setClipboard("frame");
    Avm1Assembler as;
    PushPath(as, "btn");
    as.Push({std::string("onPress")});
    as.DefineFunction("", {}, [](Avm1Assembler& body) {
        CallMethod(body, "System", "setClipboard", {std::string("clicked")});
        body.Op(Avm1Op::Pop);
    });
    as.Op(Avm1Op::SetMember);
    CallMethod(as, "System", "setClipboard", {std::string("frame")});
    as.Op(Avm1Op::Pop);
    std::vector<std::string> written;
    runtime->setClipboardText = [&written](const std::string& text) { written.push_back(text); };
    Load(Avm1HostTesting::TwoClipsMovie(as));
    Frame();
    EXPECT_TRUE(written.empty());
    host->DeliverAvm1PointerEvent(*runtime, *Child(*runtime, u"btn"), Tags::SwfClipEventFlags::Press);
    EXPECT_EQ(written, std::vector<std::string>{"clicked"});
    EXPECT_FALSE(host->UserGestureActive());
}

}  // namespace
}  // namespace Veltrane::Avm1

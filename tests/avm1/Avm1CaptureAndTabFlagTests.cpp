// What ActionScript 1/2 movies reach of the runtime's camera and microphone
// access, and how their tabEnabled and tabChildren shape the Tab order.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1ScriptMachineHost.h"
#include "base/GcHeap.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "display/TextFieldObject.h"
#include "input/SwfInputManager.h"
#include "media/SwfCaptureHub.h"
#include "tests/avm1/Avm1HostTestMovies.h"
#include "tests/avm1/Avm1RuntimeFixture.h"
#include "tests/support/Avm1Assembler.h"

namespace Veltrane::Avm1 {
namespace {

using Testing::Avm1Assembler;
using Testing::Avm1Int;
using Testing::Avm1Op;
using Testing::Avm1PushValue;

class Avm1CaptureAndTabFlagTest : public Avm1HostTesting::Avm1RuntimeFixture {};

// Pushes the value of a dotted path: the first name as a variable, the rest as members.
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

void SetMember(Avm1Assembler& as, const std::string& object, const std::string& member, const Avm1PushValue& value) {
    PushPath(as, object);
    as.Push({member, value});
    as.Op(Avm1Op::SetMember);
}

// object.member = function() {}: a clip with a button handler is a Tab target.
void SetEmptyHandler(Avm1Assembler& as, const std::string& object, const std::string& member) {
    PushPath(as, object);
    as.Push({member});
    as.DefineFunction("", {}, [](Avm1Assembler&) {});
    as.Op(Avm1Op::SetMember);
}

TEST_F(Avm1CaptureAndTabFlagTest, TheContextReachesTheRuntimesCaptureHubAcrossLoads) {
    Avm1Assembler as;
    as.Push({Avm1Int{0}, Avm1Int{1}, std::string("System")});
    as.Op(Avm1Op::GetVariable);
    as.Push({std::string("showSettings")});
    as.Op(Avm1Op::CallMethod);
    as.Op(Avm1Op::Pop);
    std::vector<std::u16string> panels;
    runtime->SettingsPanelRequested.Add([&panels](const std::u16string& panel) { panels.push_back(panel); });
    runtime->movieUrl = u"https://games.example.org/cam.swf";
    Load(Avm1HostTesting::TwoClipsMovie(as, 8));
    Media::SwfCaptureHub* hub = &runtime->CaptureHub();
    ASSERT_NE(host->Context(), nullptr);
    EXPECT_EQ(host->Context()->captureHub, hub);
    EXPECT_EQ(hub->Site(), "games.example.org");
    Frame();
    // showSettings(0) asks for the privacy panel, where the user decides about access.
    EXPECT_EQ(panels, std::vector<std::u16string>{u"privacy"});

    // The context keeps the hub reachable while it lives; a collection keeps both.
    GcHeap::Instance().CollectNow(false);
    EXPECT_EQ(host->Context()->captureHub, hub);
    hub->SetDecision(true, false);
    EXPECT_FALSE(host->Context()->captureHub->IsMuted());

    // The next movie's context gets the same hub, reset for its site.
    runtime->movieUrl = u"file:///tmp/b.swf";
    Load(Avm1HostTesting::TwoClipsMovie(as, 6));
    EXPECT_EQ(host->Context()->captureHub, hub);
    EXPECT_EQ(hub->Site(), "localhost");
    EXPECT_TRUE(hub->IsMuted());
}

// Each row's script runs in the first frame of a movie with two clips, "btn"
// left of "area"; the row lists the clips Tab visits from no focus.
TEST_F(Avm1CaptureAndTabFlagTest, ScriptsTabEnabledAndTabChildrenShapeTheTabOrder) {
    struct Row {
        const char* what;
        void (*script)(Avm1Assembler&);
        std::vector<std::string> visits;
    };
    const Row rows[] = {
        {"both have handlers", [](Avm1Assembler&) {}, {"btn", "area", "btn"}},
        {"tabEnabled false takes a clip out",
         [](Avm1Assembler& as) { SetMember(as, "btn", "tabEnabled", false); },
         {"area", "area"}},
        {"a falsy number counts as false",
         [](Avm1Assembler& as) { SetMember(as, "area", "tabEnabled", Avm1Int{0}); },
         {"btn", "btn"}},
        {"a truthy string counts as true",
         [](Avm1Assembler& as) {
             SetMember(as, "MovieClip.prototype", "tabEnabled", false);
             SetMember(as, "btn", "tabEnabled", std::string("yes"));
         },
         {"btn", "btn"}},
        {"the prototype's value is the clip's",
         [](Avm1Assembler& as) {
             SetMember(as, "MovieClip.prototype", "tabEnabled", false);
             SetMember(as, "area", "tabEnabled", true);
         },
         {"area", "area"}},
        {"tabChildren false on the prototype leaves nothing",
         [](Avm1Assembler& as) { SetMember(as, "MovieClip.prototype", "tabChildren", false); },
         {}},
        {"tabChildren false on the root leaves nothing",
         [](Avm1Assembler& as) { SetMember(as, "_root", "tabChildren", false); },
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Avm1Assembler as;
        SetEmptyHandler(as, "btn", "onRelease");
        SetEmptyHandler(as, "area", "onRelease");
        row.script(as);
        Load(Avm1HostTesting::TwoClipsMovie(as, 8, true));
        Frame();
        Input::SwfInputManager* manager = runtime->movieInput;
        ASSERT_NE(manager, nullptr);
        std::vector<std::string> visits;
        // At least one Tab: a row without visits expects it to find nothing.
        for (std::size_t i = 0; i < std::max<std::size_t>(row.visits.size(), 1); ++i) {
            if (!manager->TabFocus(false)) break;
            Display::DisplayObject* focused = runtime->stage->focusedObject;
            visits.push_back(focused == nullptr ? "" : Avm1Testing::Narrow(focused->name.value_or(u"")));
        }
        EXPECT_EQ(visits, row.visits);
        runtime->Unload();
    }
}

TEST_F(Avm1CaptureAndTabFlagTest, TheFlagIsNoneWithoutAScriptObjectOrAValue) {
    Avm1Assembler as;
    SetMember(as, "btn", "tabEnabled", false);
    SetMember(as, "btn", "tabChildren", Avm1Int{1});
    Load(Avm1HostTesting::TwoClipsMovie(as, 8, true));
    Frame();
    Display::DisplayObject* btn = runtime->rootClip->GetChildByName(u"btn", Display::NameLookupMode::Exact);
    ASSERT_NE(btn, nullptr);
    EXPECT_EQ(host->GetScriptFlag(*btn, u"tabEnabled"), std::optional<bool>(false));
    EXPECT_EQ(host->GetScriptFlag(*btn, u"tabChildren"), std::optional<bool>(true));
    // Never set, and not on any prototype.
    EXPECT_EQ(host->GetScriptFlag(*btn, u"tabEnabled2"), std::nullopt);
    // A field the script never touched has no script object, and asking makes none.
    Display::TextFieldObject* field = runtime->CreateScriptTextField(runtime->rootClip, u"f", 9, 0, 0, 80, 20);
    ASSERT_NE(field, nullptr);
    host->Context()->scriptObjects.Remove(field);
    EXPECT_EQ(host->GetScriptFlag(*field, u"tabEnabled"), std::nullopt);
    Avm1Object* none = nullptr;
    EXPECT_FALSE(host->Context()->scriptObjects.TryGetValue(field, none));
}

// Input fields are Tab targets by default; a field's script takes it out.
TEST_F(Avm1CaptureAndTabFlagTest, AFieldsTabEnabledTakesAnInputFieldOut) {
    for (const bool takeOut : {false, true}) {
        SCOPED_TRACE(takeOut);
        Avm1Assembler as;
        // _root.createTextField("f", 5, 0, 200, 80, 20); f.type = "input";
        as.Push({Avm1Int{20}, Avm1Int{80}, Avm1Int{200}, Avm1Int{0}, Avm1Int{5}, std::string("f"), Avm1Int{6}});
        PushPath(as, "_root");
        as.Push({std::string("createTextField")});
        as.Op(Avm1Op::CallMethod);
        as.Op(Avm1Op::Pop);
        SetMember(as, "f", "type", std::string("input"));
        if (takeOut) SetMember(as, "f", "tabEnabled", false);
        Load(Avm1HostTesting::TwoClipsMovie(as, 8, true));
        Frame();
        std::vector<std::string> visits;
        for (int i = 0; i < 2; ++i) {
            if (!runtime->movieInput->TabFocus(false)) break;
            Display::DisplayObject* focused = runtime->stage->focusedObject;
            visits.push_back(focused == nullptr ? "" : Avm1Testing::Narrow(focused->name.value_or(u"")));
        }
        const std::vector<std::string> expected =
            takeOut ? std::vector<std::string>{} : std::vector<std::string>{"f", "f"};
        EXPECT_EQ(visits, expected);
        runtime->Unload();
    }
}

// A getter runs when the Tab order asks; one that throws counts as no flag
// and its error stays inside the script machine.
TEST_F(Avm1CaptureAndTabFlagTest, AGetterThatThrowsGivesNoFlag) {
    Avm1Assembler as;
    SetEmptyHandler(as, "btn", "onRelease");
    SetEmptyHandler(as, "area", "onRelease");
    // area.addProperty("tabEnabled", function() { return false; }, null)
    as.Push({Testing::Avm1Null{}});
    as.DefineFunction("", {}, [](Avm1Assembler& body) {
        body.Push({false});
        body.Op(Avm1Op::Return);
    });
    as.Push({std::string("tabEnabled"), Avm1Int{3}});
    PushPath(as, "area");
    as.Push({std::string("addProperty")});
    as.Op(Avm1Op::CallMethod);
    as.Op(Avm1Op::Pop);
    // btn.addProperty("tabEnabled", function() { throw "no"; }, null)
    as.Push({Testing::Avm1Null{}});
    as.DefineFunction("", {}, [](Avm1Assembler& body) {
        body.Push({std::string("no")});
        body.Op(Avm1Op::Throw);
    });
    as.Push({std::string("tabEnabled"), Avm1Int{3}});
    PushPath(as, "btn");
    as.Push({std::string("addProperty")});
    as.Op(Avm1Op::CallMethod);
    as.Op(Avm1Op::Pop);
    Load(Avm1HostTesting::TwoClipsMovie(as, 8, true));
    Frame();
    Display::DisplayObject* btn = runtime->rootClip->GetChildByName(u"btn", Display::NameLookupMode::Exact);
    Display::DisplayObject* area = runtime->rootClip->GetChildByName(u"area", Display::NameLookupMode::Exact);
    ASSERT_NE(btn, nullptr);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(host->GetScriptFlag(*area, u"tabEnabled"), std::optional<bool>(false));
    EXPECT_EQ(host->GetScriptFlag(*btn, u"tabEnabled"), std::nullopt);
    ASSERT_TRUE(runtime->movieInput->TabFocus(false));
    EXPECT_EQ(runtime->stage->focusedObject, btn);
    ASSERT_TRUE(runtime->movieInput->TabFocus(false));
    EXPECT_EQ(runtime->stage->focusedObject, btn);
}

}  // namespace
}  // namespace Veltrane::Avm1

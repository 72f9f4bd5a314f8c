// The player's context menu over an ActionScript 1/2 movie: the clip's or the
// root's "menu" object gives the custom items, its onSelect runs before the
// menu shows, a chosen item's onSelect runs at the next tick.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1ScriptMachineHost.h"
#include "base/SwfDiagnostics.h"
#include "core/SwfContextMenu.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "tests/avm1/Avm1HostTestMovies.h"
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

void Get(Avm1Assembler& as, const std::string& variable, const std::string& member = "") {
    as.Push({variable});
    as.Op(Avm1Op::GetVariable);
    if (!member.empty()) {
        as.Push({member});
        as.Op(Avm1Op::GetMember);
    }
}

// function(o, x) { trace(prefix + " " + o + " " + x.caption); }
void PushTracer(Avm1Assembler& as, const std::string& prefix) {
    as.DefineFunction("", {"o", "x"}, [prefix](Avm1Assembler& body) {
        body.Push({prefix + " "});
        Get(body, "o");
        body.Op(Avm1Op::Add2);
        body.Push({std::string(" ")});
        body.Op(Avm1Op::Add2);
        Get(body, "x", "caption");
        body.Op(Avm1Op::Add2);
        body.Op(Avm1Op::Trace);
    });
}

// m.customItems.push(new ContextMenuItem(caption, tracer, rest...));
void PushItem(Avm1Assembler& as, const std::string& menu, const std::string& caption,
              const std::vector<Avm1PushValue>& rest = {}) {
    for (std::size_t i = rest.size(); i-- > 0;) as.Push({rest[i]});
    PushTracer(as, "item");
    as.Push({caption, Avm1Int{static_cast<int32_t>(rest.size() + 2)}, std::string("ContextMenuItem")});
    as.Op(Avm1Op::NewObject);
    as.Push({Avm1Int{1}});
    Get(as, menu, "customItems");
    as.Push({std::string("push")});
    as.Op(Avm1Op::CallMethod);
    as.Op(Avm1Op::Pop);
}

// variable = new ContextMenu(tracer);
void NewMenu(Avm1Assembler& as, const std::string& variable) {
    as.Push({variable});
    PushTracer(as, "menu");
    as.Push({Avm1Int{1}, std::string("ContextMenu")});
    as.Op(Avm1Op::NewObject);
    as.Op(Avm1Op::SetVariable);
}

class Avm1ContextMenuRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override { Avm1ScriptMachineHost::Install(); }
    void TearDown() override { Core::SwfRuntime::scriptMachineFactory = nullptr; }

    void Load(const Bytes& movie) {
        runtime->diagnostics->SetTraceLimits(1000000, 1000000);
        runtime->diagnostics->SetTraceCallback(
            [this](const std::u16string& text) { traced += Avm1Testing::Narrow(text) + "\n"; });
        runtime->Load(movie, Core::SwfQuality::High, false, true);
        host = dynamic_cast<Avm1ScriptMachineHost*>(runtime->scriptMachines.get());
        ASSERT_NE(host, nullptr);
        runtime->fixedStepMode = true;
        runtime->ContextMenuOpened.Add([this](const std::shared_ptr<Core::SwfContextMenu>& menu) { opened = menu; });
        Frame();
    }
    void Frame() { runtime->Update(1.0f / 12.0f); }
    Display::DisplayObject* Child(const char16_t* name) {
        for (Display::DisplayObject* child : runtime->rootClip->children) {
            if (child != nullptr && child->name && *child->name == name) return child;
        }
        return nullptr;
    }
    // The shape inside a clip: the deepest object a right press finds.
    Display::DisplayObject* ShapeOf(const char16_t* name) {
        auto* clip = Child(name)->AsMovieClip();
        return clip != nullptr && !clip->children.empty() ? clip->children.front() : nullptr;
    }
    std::vector<std::string> Captions() const {
        std::vector<std::string> out;
        for (const auto& item : opened->items) out.push_back(Avm1Testing::Narrow(item->caption));
        return out;
    }

    CoreTesting::RuntimeHolder runtime;
    Avm1ScriptMachineHost* host = nullptr;
    std::string traced;
    std::shared_ptr<Core::SwfContextMenu> opened;
};

TEST_F(Avm1ContextMenuRuntimeTest, AClipsMenuGivesItsItemsAndRunsTheirHandlers) {
    Avm1Assembler as;
    NewMenu(as, "m");
    as.Push({Avm1Int{0}});
    Get(as, "m");
    as.Push({std::string("hideBuiltInItems")});
    as.Op(Avm1Op::CallMethod);
    as.Op(Avm1Op::Pop);
    PushItem(as, "m", "Jump");
    PushItem(as, "m", "Hidden", {false, true, false});  // invisible
    PushItem(as, "m", "Off", {true, false});            // separator, disabled
    PushItem(as, "m", " zoom in ");                     // a player caption
    PushItem(as, "m", "JUMP");                          // seen already
    Get(as, "btn");
    as.Push({std::string("menu")});
    Get(as, "m");
    as.Op(Avm1Op::SetMember);
    Load(Avm1HostTesting::TwoClipsMovie(as, 8, true));

    ASSERT_TRUE(runtime->ShowContextMenu(ShapeOf(u"btn")));
    // The menu's onSelect ran with the clip that owns the menu.
    EXPECT_EQ(traced, "menu _level0.btn undefined\n");
    const std::vector<std::string> captions = Captions();
    ASSERT_EQ(captions.size(), 4u);  // no zoom items: the built-in items are hidden
    EXPECT_EQ(captions[0], "Jump");
    EXPECT_EQ(captions[1], "Off");
    EXPECT_TRUE(opened->items[0]->enabled);
    EXPECT_FALSE(opened->items[0]->separatorBefore);
    EXPECT_FALSE(opened->items[1]->enabled);
    EXPECT_TRUE(opened->items[1]->separatorBefore);
    EXPECT_EQ(captions[2], "Settings...");

    traced.clear();
    opened->Choose(0);
    EXPECT_EQ(traced, "");  // the choice runs at the next tick
    Frame();
    EXPECT_EQ(traced, "item _level0.btn Jump\n");

    // The other clip has no menu and neither has the root: only player items.
    traced.clear();
    ASSERT_TRUE(runtime->ShowContextMenu(ShapeOf(u"area")));
    EXPECT_EQ(traced, "");
    EXPECT_EQ(Captions().front(), "Zoom In");
    opened->Dismiss();
}

TEST_F(Avm1ContextMenuRuntimeTest, TheRootsMenuServesThePointersObjectWithoutATarget) {
    Avm1Assembler as;
    NewMenu(as, "m");
    PushItem(as, "m", "Root item");
    Get(as, "_root");
    as.Push({std::string("menu")});
    Get(as, "m");
    as.Op(Avm1Op::SetMember);
    Load(Avm1HostTesting::TwoClipsMovie(as, 8, true));
    ASSERT_TRUE(runtime->ShowContextMenu(nullptr));
    EXPECT_EQ(traced, "menu _level0 undefined\n");
    const std::vector<std::string> captions = Captions();
    ASSERT_GE(captions.size(), 2u);
    EXPECT_EQ(captions[0], "Root item");
    EXPECT_EQ(captions[1], "Zoom In");
    EXPECT_TRUE(opened->items[1]->separatorBefore);
    opened->Dismiss();
}

TEST_F(Avm1ContextMenuRuntimeTest, ScriptSetItemLengthsAreBounded) {
    Avm1Assembler as;
    NewMenu(as, "m");
    for (int i = 0; i < 20; ++i) PushItem(as, "m", "Item " + std::to_string(i));
    Get(as, "_root");
    as.Push({std::string("menu")});
    Get(as, "m");
    as.Op(Avm1Op::SetMember);
    Load(Avm1HostTesting::TwoClipsMovie(as, 8, true));
    Avm1Context* context = host->Context();
    Avm1Object* menu = context->WrapDisplayObject(runtime->rootClip)->GetMember(u"menu", context).AsObject();
    ASSERT_NE(menu, nullptr);
    Avm1Object* realItems = menu->GetMember(u"customItems", context).AsObject();
    ASSERT_NE(realItems, nullptr);
    // A plain object stands for the list, so that its length can be anything.
    Avm1Object* items = Avm1Object::Create();
    items->SetPrototype(context->GetObjectPrototype());
    for (int i = 0; i < 20; ++i) {
        const std::u16string index = Avm1Value::IntegerToString(i);
        items->SetMember(index, realItems->GetMember(index, context), context);
    }
    menu->SetMember(u"customItems", Avm1Value::Object(items), context);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::tuple<Avm1Value, std::size_t>> cases = {
        {Avm1Value::Number(nan), 0},   {Avm1Value::Number(-3), 0},
        {Avm1Value::Number(0), 0},     {Avm1Value::Number(2.5), 3},  // the item at index 2 counts
        {Avm1Value::Boolean(true), 1}, {Avm1Value::FromText(u"4"), 4},
        {Avm1Value::Number(1e9), 15},  // read up to the cap, shown up to 15
    };
    for (const auto& [length, expected] : cases) {
        items->SetMember(u"length", length, context);
        ASSERT_TRUE(runtime->ShowContextMenu(nullptr));
        std::size_t custom = 0;
        for (const auto& item : opened->items) custom += item->caption.rfind(u"Item ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(custom, expected) << Avm1Testing::Narrow(Avm1Value::ToString(length, context));
        opened->Dismiss();
    }
}

TEST_F(Avm1ContextMenuRuntimeTest, AChoiceLeftAfterTheMovieWentDoesNothing) {
    Avm1Assembler as;
    NewMenu(as, "m");
    PushItem(as, "m", "Later");
    Get(as, "_root");
    as.Push({std::string("menu")});
    Get(as, "m");
    as.Op(Avm1Op::SetMember);
    Load(Avm1HostTesting::TwoClipsMovie(as, 8, true));
    ASSERT_TRUE(runtime->ShowContextMenu(nullptr));
    opened->Choose(0);
    traced.clear();
    // The choice waits in the queue while the script machine goes away.
    runtime->scriptMachines.reset();
    EXPECT_NO_THROW(Frame());
    EXPECT_EQ(traced, "");
}

TEST_F(Avm1ContextMenuRuntimeTest, AChosenItemCountsAsTheUsersActionForTheClipboard) {
    // m.customItems.push(new ContextMenuItem("Copy it", function() { System.setClipboard("from menu"); }));
    Avm1Assembler as;
    NewMenu(as, "m");
    as.DefineFunction("", {}, [](Avm1Assembler& body) {
        body.Push({std::string("from menu"), Avm1Int{1}});
        Get(body, "System");
        body.Push({std::string("setClipboard")});
        body.Op(Avm1Op::CallMethod);
        body.Op(Avm1Op::Pop);
    });
    as.Push({std::string("Copy it"), Avm1Int{2}, std::string("ContextMenuItem")});
    as.Op(Avm1Op::NewObject);
    as.Push({Avm1Int{1}});
    Get(as, "m", "customItems");
    as.Push({std::string("push")});
    as.Op(Avm1Op::CallMethod);
    as.Op(Avm1Op::Pop);
    Get(as, "_root");
    as.Push({std::string("menu")});
    Get(as, "m");
    as.Op(Avm1Op::SetMember);
    std::vector<std::string> written;
    runtime->setClipboardText = [&written](const std::string& text) { written.push_back(text); };
    Load(Avm1HostTesting::TwoClipsMovie(as, 8, true));
    ASSERT_TRUE(runtime->ShowContextMenu(nullptr));
    ASSERT_EQ(Avm1Testing::Narrow(opened->items[0]->caption), "Copy it");
    opened->Choose(0);
    Frame();
    EXPECT_EQ(written, std::vector<std::string>{"from menu"});
    EXPECT_FALSE(host->UserGestureActive());
}

}  // namespace
}  // namespace Veltrane::Avm1

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/SwfContextMenu.h"
#include "display/Stage.h"
#include "display/TextFieldObject.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/FakeSeams.h"

namespace Veltrane::CoreTesting {
namespace {

using Core::SwfRuntime;

TEST(ContextMenuCaptions, AcceptanceRules) {
    std::vector<std::u16string> seen;
    EXPECT_EQ(SwfRuntime::AcceptContextMenuCaption(u"  Jump  ", seen), std::optional<std::u16string>(u"Jump"));
    EXPECT_FALSE(SwfRuntime::AcceptContextMenuCaption(u"jump", seen));  // seen, case ignored
    EXPECT_FALSE(SwfRuntime::AcceptContextMenuCaption(u"   ", seen));
    EXPECT_FALSE(SwfRuntime::AcceptContextMenuCaption(u" zoom in ", seen));
    EXPECT_FALSE(SwfRuntime::AcceptContextMenuCaption(u"SELECT ALL", seen));
    EXPECT_FALSE(SwfRuntime::AcceptContextMenuCaption(u"made with adobe tools", seen));
    EXPECT_FALSE(SwfRuntime::AcceptContextMenuCaption(u"by Vuvud Ariruv", seen));
    EXPECT_TRUE(SwfRuntime::AcceptContextMenuCaption(u"Zoom In Fast", seen));

    const std::u16string longCaption(150, u'x');
    EXPECT_EQ(SwfRuntime::AcceptContextMenuCaption(longCaption, seen)->size(), 100u);
    // A pair across the 100th unit is left out whole, never split.
    std::u16string paired(99, u'y');
    paired += u"\xD83D\xDE00tail";
    const std::optional<std::u16string> cut = SwfRuntime::AcceptContextMenuCaption(paired, seen);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->size(), 99u);
}

class MenuScript : public FakeScriptHost {
public:
    bool CollectContextMenu(Core::SwfRuntime&, Display::DisplayObject*, Core::SwfScriptMenuPart& part) override {
        part.hasMenuObject = true;
        for (int i = 0; i < customCount; ++i)
            part.customItems.push_back({u"Item " + std::u16string(1, static_cast<char16_t>(u'A' + i)), true, false,
                                        [this, i] { chosen.push_back(i); }});
        part.builtIn = [this](const std::u16string&) { return zoom; };
        return true;
    }
    bool DispatchClipboardEvent(const std::u16string& type, Display::DisplayObject&) override {
        clipboardEvents.emplace_back(type.begin(), type.end());
        return preventClipboard;
    }
    int customCount = 0;
    bool zoom = true;
    std::vector<int> chosen;
    std::vector<std::string> clipboardEvents;
    bool preventClipboard = false;
};

class ContextMenuFixture : public ::testing::Test {
protected:
    void SetUp() override {
        rt()->collectorStep = false;
        rt()->Load(SimpleMovie(10), Core::SwfQuality::High, false, false);
        auto s = std::make_unique<MenuScript>();
        script = s.get();
        rt()->scriptMachines = std::move(s);
        rt()->ContextMenuOpened.Add([this](const std::shared_ptr<Core::SwfContextMenu>& menu) { opened = menu; });
        rt()->blockMovieInput = [this](bool on) { blocked.push_back(on); };
    }
    SwfRuntime* rt() { return holder.runtime; }
    std::vector<std::string> Captions() const {
        std::vector<std::string> out;
        for (const auto& item : opened->items) out.emplace_back(item->caption.begin(), item->caption.end());
        return out;
    }
    RuntimeHolder holder;
    MenuScript* script = nullptr;
    std::shared_ptr<Core::SwfContextMenu> opened;
    std::vector<bool> blocked;
};

TEST_F(ContextMenuFixture, CustomItemsAreCappedAndPlayerItemsFollow) {
    script->customCount = 20;
    ASSERT_TRUE(rt()->ShowContextMenu(rt()->rootClip));
    const std::vector<std::string> captions = Captions();
    ASSERT_EQ(captions.size(), 15u + 3u + 2u);
    EXPECT_EQ(captions[14], "Item O");
    EXPECT_EQ(captions[15], "Zoom In");
    EXPECT_TRUE(opened->items[15]->separatorBefore);
    EXPECT_FALSE(opened->items[16]->enabled);  // Zoom Out at zoom 1
    EXPECT_EQ(captions[18], "Settings...");
    EXPECT_EQ(captions[19].rfind("About ", 0), 0u);
    EXPECT_EQ(blocked, (std::vector<bool>{true}));
    // One menu at a time.
    EXPECT_FALSE(rt()->ShowContextMenu(rt()->rootClip));
}

TEST_F(ContextMenuFixture, ChosenItemRunsAtTheNextTick) {
    script->customCount = 3;
    ASSERT_TRUE(rt()->ShowContextMenu(nullptr));
    opened->Choose(1);
    EXPECT_TRUE(script->chosen.empty());
    EXPECT_EQ(rt()->openMenu, nullptr);
    EXPECT_EQ(blocked, (std::vector<bool>{true, false}));
    rt()->Update(0.0f);
    EXPECT_EQ(script->chosen, (std::vector<int>{1}));
    opened->Choose(2);  // done already
    rt()->Update(0.0f);
    EXPECT_EQ(script->chosen.size(), 1u);
}

TEST_F(ContextMenuFixture, ZoomItemsAndFailingActions) {
    ASSERT_TRUE(rt()->ShowContextMenu(nullptr));
    opened->Choose(0);  // Zoom In
    rt()->Update(0.0f);
    EXPECT_FLOAT_EQ(rt()->stage->zoom, 2.0f);
    rt()->QueueContextMenuAction([] { throw std::runtime_error("broken item"); });
    int after = 0;
    rt()->QueueContextMenuAction([&] { ++after; });
    rt()->QueueContextMenuAction({});  // empty actions are ignored
    EXPECT_NO_THROW(rt()->Update(0.0f));
    EXPECT_EQ(after, 1);
    script->zoom = false;
    ASSERT_TRUE(rt()->ShowContextMenu(nullptr));
    EXPECT_EQ(Captions().size(), 2u);
}

TEST_F(ContextMenuFixture, TextFieldItems) {
    Display::TextFieldObject* field = rt()->CreateScriptTextField(rt()->rootClip, u"t", 3, 0, 0, 100, 20);
    field->isInput = true;
    field->SetText(u"hello");
    rt()->SetTextFieldSelection(field, 1, 3);
    std::string clipboard;
    rt()->getClipboardText = [&] { return clipboard; };
    rt()->setClipboardText = [&](const std::string& text) { clipboard = text; };
    ASSERT_TRUE(rt()->ShowContextMenu(field));
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Cut", "Copy", "Paste", "Delete", "Select All", "Settings...",
                                                    Captions().back()}));
    EXPECT_FALSE(opened->items[2]->enabled);  // empty clipboard
    opened->Choose(0);
    rt()->Update(0.0f);
    EXPECT_EQ(clipboard, "el");
    EXPECT_EQ(field->text, u"hlo");
}

// ActionScript 3 hears of each text command first and may keep it from running.
TEST_F(ContextMenuFixture, TextItemsTellActionScript3First) {
    script->avm1 = false;
    script->avm2 = true;
    Display::TextFieldObject* field = rt()->CreateScriptTextField(rt()->rootClip, u"t", 3, 0, 0, 100, 20);
    field->isInput = true;
    field->SetText(u"hello");
    rt()->SetTextFieldSelection(field, 1, 3);
    std::string clipboard;
    rt()->getClipboardText = [&] { return clipboard; };
    rt()->setClipboardText = [&](const std::string& text) { clipboard = text; };

    script->preventClipboard = true;
    ASSERT_TRUE(rt()->ShowContextMenu(field));
    opened->Choose(0);  // Cut
    rt()->Update(0.0f);
    EXPECT_EQ(script->clipboardEvents, (std::vector<std::string>{"cut"}));
    EXPECT_EQ(clipboard, "");
    EXPECT_EQ(field->text, u"hello");

    script->preventClipboard = false;
    ASSERT_TRUE(rt()->ShowContextMenu(field));
    opened->Choose(1);  // Copy
    rt()->Update(0.0f);
    EXPECT_EQ(script->clipboardEvents, (std::vector<std::string>{"cut", "copy"}));
    EXPECT_EQ(clipboard, "el");
}

TEST_F(ContextMenuFixture, NoMenuWithoutSubscribersOrScriptMachine) {
    RuntimeHolder other;
    other.runtime->Load(SimpleMovie(10), Core::SwfQuality::High, false, false);
    EXPECT_FALSE(other.runtime->ShowContextMenu(nullptr));
    other.runtime->ContextMenuOpened.Add([](const std::shared_ptr<Core::SwfContextMenu>&) {});
    EXPECT_FALSE(other.runtime->ShowContextMenu(nullptr));  // no script machine: no menu
    other.runtime->contextMenuSettingsOnly = true;
    EXPECT_TRUE(other.runtime->ShowContextMenu(nullptr));
    std::u16string panel;
    other.runtime->SettingsPanelRequested.Add([&](const std::u16string& name) { panel = name; });
    other.runtime->RaiseShowSettings(u"");
    EXPECT_EQ(panel, u"default");
}

}  // namespace
}  // namespace Veltrane::CoreTesting

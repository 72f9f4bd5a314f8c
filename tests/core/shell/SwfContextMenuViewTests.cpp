// The context menu view's layout and its pointer and key handling.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/SwfContextMenu.h"
#include "core/shell/ShortcutKeys.h"
#include "core/shell/SwfContextMenuView.h"

namespace Veltrane::Core {
namespace {

class MenuViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        menu = std::make_shared<SwfContextMenu>();
        menu->AddItem(u"First", [this] { chosen = "First"; });
        menu->AddItem(
            u"Off", [this] { chosen = "Off"; }, false);
        auto& more = menu->AddItem(u"More", nullptr, true, true);
        auto sub = std::make_shared<SwfContextMenu::Item>();
        sub->caption = u"Inner";
        sub->action = [this] { chosen = "Inner"; };
        more.submenu.push_back(sub);
        input.windowWidth = 800;
        input.windowHeight = 600;
        input.keys = &keys;
    }
    // One frame: the keys pressed and released, the pointer at (x, y).
    void Frame(float x, float y, std::initializer_list<const char*> press = {},
               std::initializer_list<const char*> release = {}) {
        for (const char* key : press) keys.Press(key);
        for (const char* key : release) keys.Release(key);
        keys.BeginTick();
        ++input.frame;
        input.pointerX = x;
        input.pointerY = y;
        view.Layout(input);
        view.Update(input);
    }
    // The frame of a right press that opens the menu at (x, y).
    void OpenFrame(float x, float y) {
        keys.Press("MouseRight");
        keys.BeginTick();
        ++input.frame;
        input.pointerX = x;
        input.pointerY = y;
        view.Open(menu, input, 1.0f);
        view.Layout(input);
        view.Update(input);
    }
    float RowCentreY(std::size_t panel, std::size_t row) const {
        const auto& rect = view.Panels()[panel].rowRects[row];
        return rect[1] + rect[3] / 2;
    }
    float RowCentreX(std::size_t panel, std::size_t row) const {
        const auto& rect = view.Panels()[panel].rowRects[row];
        return rect[0] + rect[2] / 2;
    }

    std::shared_ptr<SwfContextMenu> menu;
    SwfContextMenuView view;
    ShortcutKeys keys;
    MenuViewInput input;
    std::string chosen;
};

TEST(MenuView, UiScale) {
    EXPECT_FLOAT_EQ(GetUiScale(144.0f, 0), 1.5f);
    EXPECT_FLOAT_EQ(GetUiScale(0.0f, 720), 1.0f);
    EXPECT_FLOAT_EQ(GetUiScale(384.0f, 0), 3.0f);
    EXPECT_FLOAT_EQ(GetUiScale(0.0f, 2160), 2.0f);
}

TEST_F(MenuViewTest, LayoutColumnsMinimumWidthAndUpwardOpening) {
    input.pointerX = 100;
    input.pointerY = 590;  // 10 pixels above the bottom edge
    view.Open(menu, input, 2.0f);
    view.Layout(input);
    ASSERT_EQ(view.Panels().size(), 1u);
    const auto& panel = view.Panels()[0];
    EXPECT_EQ(panel.width, 380.0f);  // the minimum at scale 2
    EXPECT_EQ(panel.rowRects[0][3], 56.0f);
    EXPECT_EQ(panel.height, 2 * 12 + 3 * 56 + 22);  // one separator gap
    EXPECT_EQ(panel.y, 590.0f - panel.height);      // opens upwards
    // A submenu that would leave the right edge opens to the left of its parent.
    input.pointerX = 700;
    input.pointerY = 10;
    view.Open(menu, input, 1.0f);
    view.Layout(input);
    const auto& root = view.Panels()[0];
    EXPECT_EQ(root.x, 800.0f - root.width);
}

TEST_F(MenuViewTest, PressDragReleaseChoosesAndAShortDragDoesNot) {
    OpenFrame(50, 50);
    EXPECT_TRUE(view.IsOpen());  // the opening press chooses nothing
    // Released within 6 pixels of where it opened: the menu stays.
    Frame(53, 52, {}, {"MouseRight"});
    EXPECT_TRUE(view.IsOpen());
    EXPECT_TRUE(chosen.empty());

    OpenFrame(50, 50);
    Frame(RowCentreX(0, 0), RowCentreY(0, 0), {}, {"MouseRight"});
    EXPECT_EQ(chosen, "First");
    EXPECT_FALSE(view.IsOpen());
    EXPECT_TRUE(menu->done);
}

TEST_F(MenuViewTest, AQuickClickThatOpenedTheMenuLeavesTheNextClickToChoose) {
    // Pressed and let go within the opening frame: no release is left to watch.
    keys.Press("MouseRight");
    keys.Release("MouseRight");
    keys.BeginTick();
    ++input.frame;
    input.pointerX = 50;
    input.pointerY = 50;
    view.Open(menu, input, 1.0f);
    view.Layout(input);
    view.Update(input);
    ASSERT_TRUE(view.IsOpen());
    // A later click on a row, press and release in one frame, chooses it.
    Frame(RowCentreX(0, 0), RowCentreY(0, 0), {"MouseLeft"}, {"MouseLeft"});
    EXPECT_EQ(chosen, "First");
    EXPECT_FALSE(view.IsOpen());
}

TEST_F(MenuViewTest, APressOutsideCancels) {
    view.Open(menu, input, 1.0f);
    Frame(0, 0);
    Frame(700, 500, {"MouseLeft"});
    EXPECT_FALSE(view.IsOpen());
    EXPECT_TRUE(menu->done);
    EXPECT_TRUE(chosen.empty());
}

TEST_F(MenuViewTest, KeysWalkEnabledRowsAndSubmenus) {
    view.Open(menu, input, 1.0f);
    Frame(0, 0);
    Frame(0, 0, {"ArrowDown"}, {"ArrowDown"});
    EXPECT_EQ(view.Panels()[0].selected, 0);
    Frame(0, 0, {"ArrowDown"}, {"ArrowDown"});
    EXPECT_EQ(view.Panels()[0].selected, 2);  // the disabled row is skipped
    Frame(0, 0, {"ArrowDown"}, {"ArrowDown"});
    EXPECT_EQ(view.Panels()[0].selected, 0);  // wraps
    Frame(0, 0, {"ArrowUp"}, {"ArrowUp"});
    EXPECT_EQ(view.Panels()[0].selected, 2);
    Frame(0, 0, {"ArrowRight"}, {"ArrowRight"});
    ASSERT_EQ(view.Panels().size(), 2u);
    EXPECT_EQ(view.Panels()[1].selected, 0);
    // Escape closes only the submenu, a second one cancels.
    Frame(0, 0, {"Escape"}, {"Escape"});
    EXPECT_EQ(view.Panels().size(), 1u);
    EXPECT_TRUE(view.IsOpen());
    Frame(0, 0, {"ArrowRight"}, {"ArrowRight"});
    Frame(0, 0, {"Enter"}, {"Enter"});
    EXPECT_EQ(chosen, "Inner");
}

TEST_F(MenuViewTest, AllDisabledRowsKeepNoSelection) {
    auto disabled = std::make_shared<SwfContextMenu>();
    disabled->AddItem(
        u"A", [this] { chosen = "A"; }, false);
    disabled->AddItem(
        u"B", [this] { chosen = "B"; }, false);
    view.Open(disabled, input, 1.0f);
    Frame(0, 0);
    Frame(0, 0, {"ArrowUp"}, {"ArrowUp"});
    EXPECT_EQ(view.Panels()[0].selected, -1);
    Frame(0, 0, {"Enter"}, {"Enter"});
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(view.IsOpen());
}

TEST_F(MenuViewTest, TheMenuBarWalksTitlesWithTheArrows) {
    int step = 0;
    view.Show(
        menu, true, true, [&](int d) { step = d; }, 10, 26, input, 1.0f);
    Frame(0, 0);
    EXPECT_EQ(view.Panels()[0].selected, 0);
    Frame(0, 0, {"ArrowRight"}, {"ArrowRight"});
    EXPECT_EQ(step, 1);
    Frame(0, 0, {"ArrowLeft"}, {"ArrowLeft"});
    EXPECT_EQ(step, -1);
}

}  // namespace
}  // namespace Veltrane::Core

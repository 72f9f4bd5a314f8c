// The projector's menu and commands and the menu bar's menus: items, rules,
// and actions that run at the start of the next tick.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/AppServices.h"
#include "base/TextEncoding.h"
#include "core/SwfContextMenu.h"
#include "core/SwfRuntime.h"
#include "core/shell/SWFPlayer.h"
#include "display/Stage.h"
#include "platform/Event.h"
#include "tests/core/shell/ShellTestSupport.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::Core {
namespace {

using Item = SwfContextMenu::Item;

std::string Label(const Item& item) { return TextEncoding::Utf16ToUtf8(item.caption); }

std::vector<std::string> Labels(const std::vector<std::shared_ptr<Item>>& items) {
    std::vector<std::string> labels;
    for (const auto& item : items) labels.push_back(Label(*item));
    return labels;
}

const Item& Find(const SwfContextMenu& menu, const std::string& label) {
    for (const auto& item : menu.items) {
        if (Label(*item) == label) return *item;
    }
    static const Item missing;
    ADD_FAILURE() << "no item " << label;
    return missing;
}

class ShellMenusTest : public ::testing::Test {
protected:
    void SetUp() override {
        player.showContextMenu = [this](std::shared_ptr<SwfContextMenu> menu, bool, bool) { shown.push_back(menu); };
        player.showOpenDialog = [this](const MovieFileFilter& filter, std::function<void(const std::string&)> done) {
            filters.push_back(filter);
            dialogDone = std::move(done);
        };
    }
    void Open() {
        Testing::SwfWriter writer(10, {0, 11000, 0, 8000}, 24.0);
        writer.Tag(1, {});
        ASSERT_TRUE(player.OpenBytes(writer.Build(), "file:///m.swf", "m.swf"));
    }

    SWFPlayer player{{"veltrane"}, ShellTesting::FakeEnvironment({})};
    std::vector<std::shared_ptr<SwfContextMenu>> shown;
    std::vector<MovieFileFilter> filters;
    std::function<void(const std::string&)> dialogDone;
};

TEST_F(ShellMenusTest, WithoutAMovieOnlyOpeningAndLeavingAreOffered) {
    auto file = player.BuildMenuBarMenu(0);
    EXPECT_EQ(Labels(file->items),
              (std::vector<std::string>{"Open...", "Restart", "Save Screenshot", "Record Video", "Exit"}));
    EXPECT_TRUE(Find(*file, "Open...").enabled);
    EXPECT_FALSE(Find(*file, "Restart").enabled);
    EXPECT_FALSE(Find(*file, "Save Screenshot").enabled);
    EXPECT_FALSE(Find(*file, "Record Video").enabled);
    EXPECT_TRUE(Find(*file, "Exit").enabled);
    EXPECT_EQ(TextEncoding::Utf16ToUtf8(Find(*file, "Save Screenshot").shortcut), "Ctrl+Shift+S");
    const auto control = player.BuildMenuBarMenu(2);
    for (const auto& item : control->items) EXPECT_FALSE(item->enabled) << Label(*item);
    EXPECT_TRUE(player.BuildMenuBarMenu(5)->items.empty());
    EXPECT_TRUE(player.BuildMenuBarMenu(-1)->items.empty());
    // The About menu's first line names the program and cannot be chosen.
    auto about = player.BuildMenuBarMenu(4);
    EXPECT_EQ(Label(*about->items[0]), "Veltrane Player 1.8.0");
    EXPECT_FALSE(about->items[0]->enabled);
    // A source that did not open cannot be restarted.
    player.OpenSource("/nowhere/x.swf");
    player.Update(0.0);
    EXPECT_FALSE(Find(*player.BuildMenuBarMenu(0), "Restart").enabled);
}

TEST_F(ShellMenusTest, ResolutionAndHdrSubmenus) {
    player.renderScaleAuto = false;
    player.renderScalePercent = 125;
    auto settings = player.BuildMenuBarMenu(3);
    const Item& resolution = Find(*settings, "Resolution");
    EXPECT_TRUE(resolution.enabled);
    EXPECT_EQ(Labels(resolution.submenu),
              (std::vector<std::string>{"Auto", "50%", "75%", "100%", "125%", "150%", "200%", "300%", "400%"}));
    for (const auto& entry : resolution.submenu) EXPECT_EQ(entry->checked, Label(*entry) == "125%") << Label(*entry);
    EXPECT_TRUE(resolution.submenu[1]->separatorBefore);
    player.renderScaleAuto = true;
    settings = player.BuildMenuBarMenu(3);
    const Item& automatic = Find(*settings, "Resolution");
    EXPECT_EQ(automatic.submenu.size(), 8u);
    EXPECT_TRUE(automatic.submenu[0]->checked);
    // With HDR at 2 or more the resolution cannot be chosen.
    player.hdrFactor = 3;
    settings = player.BuildMenuBarMenu(3);
    EXPECT_FALSE(Find(*settings, "Resolution").enabled);
    const Item& hdr = Find(*settings, "HDR");
    EXPECT_EQ(Labels(hdr.submenu), (std::vector<std::string>{"Off", "x2", "x4", "x8"}));
    EXPECT_TRUE(hdr.submenu[1]->checked);
    // Without screensaver or wallpaper the settings item ends the menu under a separator.
    EXPECT_EQ(Label(*settings->items.back()), "Vuvud Ariruv Settings...");
    EXPECT_TRUE(settings->items.back()->separatorBefore);
    const std::pair<int, int> steps[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 4}, {7, 4}, {8, 8}, {99, 8}};
    for (const auto& [value, step] : steps) EXPECT_EQ(SWFPlayer::HdrFactorStep(value), step) << value;
}

TEST_F(ShellMenusTest, ChosenItemsRunAtTheNextTick) {
    Open();
    auto view = player.BuildMenuBarMenu(1);
    EXPECT_FALSE(Find(*view, "Zoom Out").enabled);
    EXPECT_FALSE(Find(*view, "Show All").enabled);
    view->Choose(1);  // Zoom In
    EXPECT_EQ(player.Runtime()->stage->zoom, 1.0f);
    player.Update(0.0);
    EXPECT_EQ(player.Runtime()->stage->zoom, 2.0f);
    view = player.BuildMenuBarMenu(1);
    EXPECT_TRUE(Find(*view, "Zoom Out").enabled);
    EXPECT_TRUE(Find(*view, "Show All").enabled);

    auto control = player.BuildMenuBarMenu(2);
    EXPECT_TRUE(Find(*control, "Faster").enabled);
    EXPECT_FALSE(Find(*control, "Normal Speed").enabled);
    control->Choose(2);  // Faster
    player.Update(0.0);
    EXPECT_EQ(player.playbackSpeed, 2.0);

    // A resolution entry queues its effect the same way.
    auto settings = player.BuildMenuBarMenu(3);
    const Item& resolution = Find(*settings, "Resolution");
    resolution.submenu[2]->action();  // 75%
    EXPECT_TRUE(player.renderScaleAuto);
    player.Update(0.0);
    EXPECT_FALSE(player.renderScaleAuto);
    EXPECT_EQ(player.renderScalePercent, 75);
    // Without a data folder the preferences are not written into the working folder.
    EXPECT_FALSE(std::filesystem::exists("PlayerPrefs.txt"));
}

TEST_F(ShellMenusTest, ChoicesThatSaveThePreferencesWriteTheirFile) {
    // With a data folder the menu's preference choices save the store (they once called themselves without end).
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "veltrane-menu-prefs";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string saved = AppServices::PersistentDataPath;
    AppServices::PersistentDataPath = folder.string();
    auto settings = player.BuildMenuBarMenu(3);
    const bool smooth = player.smoothMotion;
    settings->Choose(0);  // Frame Interpolation
    player.Update(0.0);
    EXPECT_NE(player.smoothMotion, smooth);
    EXPECT_TRUE(std::filesystem::exists(folder / "PlayerPrefs.txt"));
    AppServices::PersistentDataPath = saved;
    std::filesystem::remove_all(folder);
}

TEST_F(ShellMenusTest, ArrowKeysWalkTheTitlesInARing) {
    player.OpenMenuBarMenu(3, true, false);
    EXPECT_EQ(player.openMenuIndex, 3);
    player.StepMenuBar(1);
    EXPECT_EQ(player.openMenuIndex, 4);
    EXPECT_TRUE(shown[0]->done);  // the menu it replaced was dismissed
    player.StepMenuBar(1);
    EXPECT_EQ(player.openMenuIndex, 0);
    player.StepMenuBar(-1);
    EXPECT_EQ(player.openMenuIndex, 4);
    EXPECT_EQ(shown.size(), 4u);
    player.OpenMenuBarMenu(7, false, false);
    EXPECT_EQ(player.openMenuIndex, 4);
}

TEST_F(ShellMenusTest, TheEmptyProjectorsMenuAndOpenDialog) {
    Platform::Event right;
    right.type = Platform::EventKind::PointerDown;
    right.button = 1;
    right.x = 40;
    right.y = 30;
    player.QueueKeyEvent(right);
    player.Update(0.0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(Labels(shown[0]->items), (std::vector<std::string>{"Open...", "Full Screen", "About Veltrane Player"}));
    EXPECT_EQ(shown[0]->position.x, 40.0f);
    EXPECT_FALSE(shown[0]->items[1]->checked);
    EXPECT_TRUE(shown[0]->items[2]->separatorBefore);

    // Open shows the dialog in the next tick, not in the tick of the choice.
    shown[0]->Choose(0);
    EXPECT_TRUE(filters.empty());
    player.Update(0.0);
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].name, "Flash movies");
    EXPECT_EQ(filters[0].extensions, (std::vector<std::string>{"swf", "exe", "scr", "air", "airi", "apk"}));
    // A second Open while the dialog shows is ignored; cancelling allows the next.
    player.RunProjectorMenuCommand(SWFPlayer::ProjectorCommand::Open);
    EXPECT_EQ(filters.size(), 1u);
    dialogDone("");
    EXPECT_FALSE(player.openDialogShown);
    player.RunProjectorMenuCommand(SWFPlayer::ProjectorCommand::Open);
    EXPECT_EQ(filters.size(), 2u);

    // With a movie running, the projector's right-click and Ctrl+O do nothing here.
    Open();
    player.QueueKeyEvent(right);
    player.Update(0.0);
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(ShellMenusTest, AMovieContextMenuGetsTheProjectorItems) {
    SwfContextMenu menu;
    player.AddProjectorMenuItems(menu);
    EXPECT_EQ(Labels(menu.items), (std::vector<std::string>{"Open...", "Full Screen"}));
    EXPECT_FALSE(menu.items[0]->separatorBefore);
    SwfContextMenu withItems;
    withItems.AddItem(u"Zoom In", nullptr);
    player.AddProjectorMenuItems(withItems);
    EXPECT_TRUE(withItems.items[1]->separatorBefore);
}

TEST_F(ShellMenusTest, EscapeLeavesFullScreen) {
    bool full = true;
    player.isFullScreen = [&] { return full; };
    player.setFullScreen = [&](bool on) { full = on; };
    Platform::Event escape;
    escape.type = Platform::EventKind::KeyDown;
    escape.code = "Escape";
    player.QueueKeyEvent(escape);
    player.Update(0.0);
    EXPECT_FALSE(full);
    // In the movie's own full screen its Escape is taken by the movie full-screen step: the notice goes too.
    Open();
    std::vector<std::string> notices;
    player.showNotice = [&](const std::string& text) { notices.push_back(text); };
    std::vector<std::pair<int, bool>> reserved;
    player.reserveKey = [&](int code, bool on) { reserved.emplace_back(code, on); };
    full = true;
    player.Runtime()->fullScreen.movieEntered = true;
    player.Runtime()->FullScreenEntered.Invoke();
    EXPECT_EQ(notices, std::vector<std::string>{"Press Esc to exit full screen mode."});
    player.Update(0.0);
    EXPECT_TRUE(full);
    EXPECT_EQ(reserved.back(), (std::pair<int, bool>{27, true}));
    escape.type = Platform::EventKind::KeyUp;
    player.QueueKeyEvent(escape);
    escape.type = Platform::EventKind::KeyDown;
    player.QueueKeyEvent(escape);
    player.Update(0.0);
    EXPECT_FALSE(full);
    EXPECT_FALSE(player.Runtime()->fullScreen.movieEntered);
    EXPECT_EQ(notices.back(), "");
    // The hooks point at this test's locals.
    player.CloseMovie();
    player.showNotice = nullptr;
    player.reserveKey = nullptr;
    player.isFullScreen = nullptr;
    player.setFullScreen = nullptr;
}

}  // namespace
}  // namespace Veltrane::Core

namespace Veltrane::Core {
namespace {

TEST(ShellMovieMenu, WithoutAViewTheMenuClosesAtOnceAndTheInputComesBack) {
    SWFPlayer player({"veltrane"}, ShellTesting::FakeEnvironment({}));
    Testing::SwfWriter writer(10, {0, 11000, 0, 8000}, 24.0);
    writer.ShowFrame();
    ASSERT_TRUE(player.OpenBytes(writer.Build(), "file:///c.swf", "c.swf"));
    SwfRuntime& runtime = *player.Runtime();
    std::vector<bool> blocked;
    runtime.blockMovieInput = [&](bool on) { blocked.push_back(on); };
    player.SetContextMenuEnabled(false);  // the player's own items only
    ASSERT_TRUE(runtime.ShowContextMenu(runtime.rootClip));
    EXPECT_EQ(runtime.openMenu, nullptr);
    EXPECT_EQ(blocked, (std::vector<bool>{true, false}));
    EXPECT_FALSE(player.contextMenuOpen);

    // With a view the menu stays open; switching the menu off closes it, so the movie gets its input back.
    std::shared_ptr<SwfContextMenu> shown;
    player.showContextMenu = [&](std::shared_ptr<SwfContextMenu> menu, bool, bool) { shown = menu; };
    ASSERT_TRUE(runtime.ShowContextMenu(runtime.rootClip));
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(player.contextMenuOpen);
    player.SetContextMenuEnabled(false);
    EXPECT_TRUE(shown->done);
    EXPECT_EQ(runtime.openMenu, nullptr);
    EXPECT_FALSE(player.contextMenuOpen);
    EXPECT_EQ(blocked.back(), false);
    player.showContextMenu = nullptr;
    runtime.blockMovieInput = nullptr;
}

}  // namespace
}  // namespace Veltrane::Core

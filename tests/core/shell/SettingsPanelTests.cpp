// The settings panel: its layout, clicks and keys, the shell binding it to
// the running movie, and the privacy file of remembered decisions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/AppServices.h"
#include "core/SwfRuntime.h"
#include "core/shell/SWFPlayer.h"
#include "core/shell/ShortcutKeys.h"
#include "core/shell/SwfSettingsPanelView.h"
#include "input/SwfInputManager.h"
#include "input/SwfNativeCursor.h"
#include "tests/core/shell/ShellTestSupport.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::Core {
namespace SettingsPanelTesting {
namespace {

using Tab = SwfSettingsPanelView::Tab;

class FakePermission : public ISwfCapturePermission {
public:
    std::string Site() const override { return "games.example"; }
    std::int32_t Decision() const override { return decision; }
    void Answer(bool allow, bool remember) override {
        decision = allow ? 1 : 2;
        remembered = remember;
    }
    bool RequestPending() const override { return pending; }
    void ClearPendingRequest() override { pending = false; }
    std::vector<std::u16string> Microphones() const override { return microphones; }
    std::vector<std::u16string> Cameras() const override { return cameras; }
    std::int32_t ChosenMicrophone() const override { return microphone; }
    std::int32_t ChosenCamera() const override { return camera; }
    void ChooseMicrophone(std::int32_t index) override { microphone = index; }
    void ChooseCamera(std::int32_t index) override { camera = index; }

    std::int32_t decision = 0;
    bool remembered = false;
    bool pending = true;
    std::vector<std::u16string> microphones;
    std::vector<std::u16string> cameras;
    std::int32_t microphone = -1;
    std::int32_t camera = -1;
};

MenuViewInput Input(const ShortcutKeys& keys, std::int32_t frame, float x = 0.0f, float y = 0.0f) {
    MenuViewInput input;
    input.keys = &keys;
    input.pointerX = x;
    input.pointerY = y;
    input.windowWidth = 800;
    input.windowHeight = 600;
    input.frame = frame;
    return input;
}

float CenterX(const SwfGuiRect& r) { return r.x + r.width / 2; }
float CenterY(const SwfGuiRect& r) { return r.y + r.height / 2; }

bool HasLabel(const SwfOverlayGui& overlay, const std::u16string& text) {
    for (const SwfOverlayElement& element : overlay.Elements()) {
        if (element.kind == SwfOverlayElement::Kind::Label && element.text == text) return true;
    }
    return false;
}

TEST(SettingsPanelViewTest, UsedBytesAreShownInBytesOrKilobytes) {
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "0 bytes"}, {1023, "1023 bytes"}, {1024, "1 KB"}, {1536, "1.5 KB"}, {1075, "1 KB"}, {1127, "1.1 KB"}};
    for (const auto& [bytes, text] : cases) EXPECT_EQ(SwfSettingsPanelView::FormatUsedBytes(bytes), text) << bytes;
}

TEST(SettingsPanelViewTest, ThePanelScalesWithTheScreen) {
    SwfSettingsPanelView view;
    ShortcutKeys keys;
    view.Open(nullptr, Tab::Privacy, false, nullptr, nullptr, 1, 1.5f);
    view.OnGUI(Input(keys, 1));
    EXPECT_FLOAT_EQ(view.panelRect.width, 480.0f);
    EXPECT_FLOAT_EQ(view.panelRect.height, 315.0f);
    EXPECT_FLOAT_EQ(view.panelRect.x, 160.0f);
    EXPECT_FLOAT_EQ(view.tabRects[0].height, 33.0f);
    EXPECT_FLOAT_EQ(view.closeRect.width, 105.0f);
    EXPECT_FLOAT_EQ(view.closeRect.height, 33.0f);
    EXPECT_EQ(view.overlay.depth, SwfSettingsPanelView::kDepth);
    // Without a record the privacy text names localhost, directly followed by the sentence.
    EXPECT_TRUE(HasLabel(view.overlay, u"Veltrane Player Settings"));
    EXPECT_TRUE(HasLabel(view.overlay, u"Camera and Microphone Access"));
}

TEST(SettingsPanelViewTest, ClicksChooseTabsRememberAndDecide) {
    SwfSettingsPanelView view;
    FakePermission permission;
    ShortcutKeys keys;
    int closed = 0;
    view.Open(
        &permission, Tab::Privacy, true, [] { return std::int64_t{2048}; }, [&] { ++closed; }, 1, 1.0f);
    view.OnGUI(Input(keys, 1));
    auto click = [&](const SwfGuiRect& r, std::int32_t frame) {
        keys.Press("MouseLeft");
        keys.BeginTick();
        view.Update(Input(keys, frame, CenterX(r), CenterY(r)));
        keys.Release("MouseLeft");
        keys.BeginTick();
        view.Update(Input(keys, frame + 1, CenterX(r), CenterY(r)));
        view.OnGUI(Input(keys, frame + 1));
    };
    // Nothing is taken in the frame of opening.
    keys.Press("Escape");
    keys.BeginTick();
    view.Update(Input(keys, 1));
    EXPECT_TRUE(view.IsOpen());
    keys.Release("Escape");
    keys.BeginTick();

    click(view.tabRects[1], 2);
    EXPECT_EQ(view.CurrentTab(), Tab::Storage);
    EXPECT_TRUE(HasLabel(view.overlay, u"Currently used: 2 KB"));
    click(view.tabRects[0], 4);
    click(view.rememberRect, 6);
    EXPECT_TRUE(view.Remember());
    click(view.denyRect, 8);
    EXPECT_EQ(permission.decision, 2);
    EXPECT_TRUE(permission.remembered);
    // Opened to answer a request: the decision closes it, once.
    EXPECT_FALSE(view.IsOpen());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(view.CloseFrame(), 9);
}

TEST(SettingsPanelViewTest, APressOutsideThePanelClicksNothing) {
    SwfSettingsPanelView view;
    ShortcutKeys keys;
    view.Open(nullptr, Tab::Privacy, false, nullptr, nullptr, 1, 1.0f);
    view.OnGUI(Input(keys, 1));
    const SwfGuiRect close = view.closeRect;
    keys.Press("MouseLeft");
    keys.BeginTick();
    view.Update(Input(keys, 2, 5.0f, 5.0f));
    keys.Release("MouseLeft");
    keys.BeginTick();
    view.Update(Input(keys, 3, CenterX(close), CenterY(close)));
    EXPECT_TRUE(view.IsOpen());
    keys.Press("Escape");
    keys.BeginTick();
    view.Update(Input(keys, 4));
    EXPECT_FALSE(view.IsOpen());
}

TEST(SettingsPanelViewTest, DeviceTabsShowFiveRowsAndHighlightTheChoice) {
    SwfSettingsPanelView view;
    FakePermission permission;
    ShortcutKeys keys;
    permission.cameras = {u"a", u"b", u"c", u"d", u"e", u"f", u"g"};
    view.Open(&permission, Tab::Camera, false, nullptr, nullptr, 1, 1.0f);
    auto highlightedRows = [&] {
        view.OnGUI(Input(keys, 1));
        std::size_t count = 0;
        for (const SwfOverlayElement& element : view.overlay.Elements()) {
            for (const SwfGuiRect& row : view.deviceRows) {
                if (element.kind == SwfOverlayElement::Kind::Box && element.rect.y == row.y &&
                    element.rect.height == row.height)
                    ++count;
            }
        }
        return count;
    };
    EXPECT_EQ(highlightedRows(), 1u);  // none chosen: row 0
    EXPECT_EQ(view.deviceRows.size(), 5u);
    permission.camera = 6;  // beyond the shown rows
    EXPECT_EQ(highlightedRows(), 0u);
    permission.camera = 9;  // outside the list
    EXPECT_EQ(highlightedRows(), 1u);
    view.HandleClick(CenterX(view.deviceRows[3]), CenterY(view.deviceRows[3]), 2);
    EXPECT_EQ(permission.camera, 3);
    permission.cameras.clear();
    view.OnGUI(Input(keys, 3));
    EXPECT_TRUE(HasLabel(view.overlay, u"No camera found."));
}

class PrivacyFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("veltrane-privacy-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        saved = AppServices::PersistentDataPath;
        AppServices::PersistentDataPath = folder.string();
    }
    void TearDown() override {
        AppServices::PersistentDataPath = saved;
        std::filesystem::remove_all(folder);
    }
    void Write(const std::string& text) {
        std::ofstream(SWFPlayer::GetPrivacyDecisionsPath(), std::ios::binary) << text;
    }
    std::string Read() {
        std::ifstream in(SWFPlayer::GetPrivacyDecisionsPath(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::filesystem::path folder;
    std::string saved;
};

TEST_F(PrivacyFileTest, ReadingIsLenientAndTheLastEqualsSignSeparates) {
    EXPECT_EQ(SWFPlayer::GetPrivacyDecisionsPath(), (folder / "VeltranePrivacy.txt").string());
    Write("\xEF\xBB\xBF alpha = allow\r\nALPHA=deny\rbeta=maybe\n=allow\nno equals\na=b=allow");
    EXPECT_EQ(SWFPlayer::LoadPrivacyDecisions(), (PrivacyDecisions{{"alpha", 2}, {"a=b", 1}}));
    EXPECT_EQ(SWFPlayer::GetPrivacyDecision("Alpha"), 2);
    EXPECT_FALSE(SWFPlayer::GetPrivacyDecision("beta").has_value());

    SWFPlayer::SetPrivacyDecision("gamma", 1);
    EXPECT_EQ(Read(), "alpha=deny\na=b=allow\ngamma=allow\n");
    SWFPlayer::RemovePrivacyDecision("A=B");
    EXPECT_EQ(Read(), "alpha=deny\ngamma=allow\n");
    SWFPlayer::SetPrivacyDecision("", 1);
    EXPECT_EQ(Read(), "alpha=deny\ngamma=allow\n");
}

TEST_F(PrivacyFileTest, TheListIsSortedByBytesAndChangesGoThroughTheFile) {
    Write("b=allow\nZeta=deny\nalpha=allow\n");
    EXPECT_EQ(SWFPlayer::ListPrivacyDecisions(), (PrivacyDecisions{{"Zeta", 2}, {"alpha", 1}, {"b", 1}}));
    SWFPlayer player{{"veltrane"}, ShellTesting::FakeEnvironment({})};
    player.ChangePrivacyDecision("", 1);
    player.ChangePrivacyDecision("b", 2);
    player.ChangePrivacyDecision("zeta", std::nullopt);
    player.ChangePrivacyDecision("alpha", 0);
    EXPECT_EQ(Read(), "b=deny\n");
    // A missing file is an empty store.
    std::filesystem::remove(SWFPlayer::GetPrivacyDecisionsPath());
    EXPECT_TRUE(SWFPlayer::LoadPrivacyDecisions().empty());
}

TEST_F(PrivacyFileTest, WithoutADataFolderTheWorkingFolderIsNeitherReadNorWritten) {
    AppServices::PersistentDataPath.clear();
    const std::filesystem::path started = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    // A file left in the working folder by someone else is not taken for ours.
    std::ofstream(folder / "VeltranePrivacy.txt", std::ios::binary) << "evil.example=allow\n";
    EXPECT_TRUE(SWFPlayer::GetPrivacyDecisionsPath().empty());
    EXPECT_TRUE(SWFPlayer::LoadPrivacyDecisions().empty());
    EXPECT_FALSE(SWFPlayer::GetPrivacyDecision("evil.example").has_value());
    SWFPlayer::SetPrivacyDecision("games.example", 1);
    SWFPlayer::RemovePrivacyDecision("evil.example");
    SWFPlayer player{{"veltrane"}, ShellTesting::FakeEnvironment({})};
    player.ChangePrivacyDecision("other.example", 2);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::ifstream in(folder / "VeltranePrivacy.txt", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::filesystem::current_path(started);
    EXPECT_EQ(names, std::vector<std::string>{"VeltranePrivacy.txt"});
    EXPECT_EQ(text, "evil.example=allow\n");
}

TEST_F(PrivacyFileTest, TheStorageFigureCountsTheSaveFolder) {
    std::filesystem::create_directories(folder / "saves" / "inner");
    std::ofstream(folder / "saves" / "a.sol", std::ios::binary) << std::string(100, 'x');
    std::ofstream(folder / "saves" / "inner" / "b.sol", std::ios::binary) << std::string(28, 'y');
    EXPECT_EQ(SWFPlayer::FolderBytes((folder / "saves").string()), 128);
    EXPECT_EQ(SWFPlayer::FolderBytes((folder / "none").string()), 0);
    EXPECT_EQ(SWFPlayer::FolderBytes(""), 0);
}

class ShellSettingsTest : public ::testing::Test {
protected:
    void Open() {
        Testing::SwfWriter writer(10, {0, 11000, 0, 8000}, 24.0);
        writer.Tag(1, {});
        ASSERT_TRUE(player.OpenBytes(writer.Build(), "file:///m.swf", "m.swf"));
    }
    SWFPlayer player{{"veltrane"}, ShellTesting::FakeEnvironment({})};
};

TEST_F(ShellSettingsTest, AScriptsRequestOpensTheNamedTabAndBlocksTheMovie) {
    player.EnableSettingsPanel();
    Open();
    SwfRuntime& runtime = *player.Runtime();
    EXPECT_NE(runtime.movieInput, nullptr);
    const struct {
        std::u16string name;
        Tab tab;
    } cases[] = {{u"camera", Tab::Camera},
                 {u"microphone", Tab::Microphone},
                 {u"localStorage", Tab::Storage},
                 {u"Camera", Tab::Privacy},
                 {u"default", Tab::Privacy}};
    for (const auto& c : cases) {
        runtime.RaiseShowSettings(c.name);
        ASSERT_TRUE(player.IsSettingsPanelOpen());
        EXPECT_EQ(player.settingsPanel->CurrentTab(), c.tab);
        if (runtime.movieInput) {
            EXPECT_TRUE(runtime.movieInput->inputBlocked);
        }
        player.settingsPanel->Close(0);
        if (runtime.movieInput) {
            EXPECT_FALSE(runtime.movieInput->inputBlocked);
        }
    }
    // The context menu's "Settings..." opens the panel at the next tick.
    runtime.SettingsRequested.Invoke();
    EXPECT_FALSE(player.IsSettingsPanelOpen());
    player.Update(0.0);
    EXPECT_TRUE(player.IsSettingsPanelOpen());
    EXPECT_TRUE(player.IsSettingsPanelActive());

    // Closing the movie closes the panel and drops the subscriptions.
    player.CloseMovie();
    EXPECT_FALSE(player.IsSettingsPanelOpen());
    EXPECT_EQ(player.settingsRuntime, nullptr);
    EXPECT_EQ(player.settingsPanelNameSubscription, 0);
}

TEST_F(ShellSettingsTest, WithoutAPanelRequestsAreIgnored) {
    Open();
    player.Runtime()->RaiseShowSettings(u"camera");
    EXPECT_FALSE(player.IsSettingsPanelOpen());
    EXPECT_FALSE(player.IsSettingsPanelActive());
}

TEST_F(ShellSettingsTest, TheMoviesCursorEventReachesTheShell) {
    std::vector<std::int32_t> widths;
    player.setPlatformCursor = [&](const CursorImage* image, std::int32_t, std::int32_t) {
        widths.push_back(image ? image->width : 0);
    };
    player.loadDefaultCursor = [] { return std::optional<CursorImage>(DefaultArrowCursor()); };
    Open();
    Input::SwfNativeCursor cursor;
    cursor.width = 16;
    cursor.height = 16;
    cursor.frames = {std::vector<std::uint32_t>(256, 0xFF0000FFu), std::vector<std::uint32_t>(256, 0xFF00FF00u)};
    cursor.frameRate = 2.0;
    player.Runtime()->SetNativeCursor(&cursor);
    EXPECT_EQ(player.movieCursorFrames.size(), 2u);
    EXPECT_FLOAT_EQ(player.movieCursorFrameRate, 2.0f);
    // A frame shorter than its size goes back to the movie as an argument error.
    cursor.frames[1].resize(10);
    try {
        player.Runtime()->SetNativeCursor(&cursor);
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Source array was not long enough.");
    }
    EXPECT_EQ(player.movieCursorFrames.size(), 2u);
    player.Runtime()->SetNativeCursor(nullptr);
    EXPECT_TRUE(player.movieCursorFrames.empty());
    EXPECT_EQ(player.Runtime()->NativeCursorChanged.HandlerCount(), 1u);
    EXPECT_FALSE(widths.empty());
}

}  // namespace
}  // namespace SettingsPanelTesting
}  // namespace Veltrane::Core

// The shell's side of a movie's camera and microphone access: the movie's
// request prompts on the settings panel's privacy tab, the answer reaches the
// movie and, when remembered, the privacy file, and the library's change of a
// site reaches the running movie of that site.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "base/AppServices.h"
#include "core/SwfRuntime.h"
#include "core/shell/SWFPlayer.h"
#include "core/shell/SwfSettingsPanelView.h"
#include "input/SwfInputManager.h"
#include "media/SwfCaptureHub.h"
#include "tests/core/shell/ShellTestSupport.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::Core {
namespace {

using Media::SwfCaptureDecision;

class CaptureAccessShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("veltrane-capture-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        saved = AppServices::PersistentDataPath;
        AppServices::PersistentDataPath = folder.string();
    }
    void TearDown() override {
        AppServices::PersistentDataPath = saved;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    void Open(const std::string& url) {
        Testing::SwfWriter writer(10, {0, 11000, 0, 8000}, 24.0);
        writer.Tag(1, {});
        ASSERT_TRUE(player.OpenBytes(writer.Build(), url, "m.swf"));
    }
    std::string Read() {
        std::ifstream in(SWFPlayer::GetPrivacyDecisionsPath(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    Media::SwfCaptureHub& Hub() { return player.Runtime()->CaptureHub(); }

    std::filesystem::path folder;
    std::string saved;
    SWFPlayer player{{"veltrane"}, ShellTesting::FakeEnvironment({})};
};

TEST_F(CaptureAccessShellTest, TheMoviesRequestPromptsAndARememberedAnswerHoldsForTheSite) {
    player.EnableSettingsPanel();
    Open("https://games.example.org/cam.swf");
    EXPECT_FALSE(Hub().RequestAccess());
    ASSERT_TRUE(player.IsSettingsPanelOpen());
    EXPECT_EQ(player.settingsPanel->CurrentTab(), SwfSettingsPanelView::Tab::Privacy);
    ASSERT_NE(player.capturePermission, nullptr);
    EXPECT_EQ(player.capturePermission->Site(), "games.example.org");
    EXPECT_TRUE(player.capturePermission->RequestPending());
    EXPECT_FALSE(Hub().RequestAccess());  // one prompt at a time

    player.capturePermission->Answer(true, true);
    EXPECT_TRUE(Hub().RequestAccess());
    EXPECT_EQ(Read(), "games.example.org=allow\n");
    player.settingsPanel->Close(0);

    // The next movie of the site finds the stored answer without a prompt.
    Open("https://Games.Example.org/other.swf");
    EXPECT_FALSE(Hub().IsMuted());
    EXPECT_TRUE(Hub().RequestAccess());
    EXPECT_FALSE(player.IsSettingsPanelOpen());
}

TEST_F(CaptureAccessShellTest, APromptClosedUnansweredLetsTheMovieAskAgain) {
    player.EnableSettingsPanel();
    Open("file:///home/user/cam.swf");
    EXPECT_FALSE(Hub().RequestAccess());
    ASSERT_TRUE(player.IsSettingsPanelOpen());
    player.settingsPanel->Close(0);
    EXPECT_FALSE(Hub().RequestPending());
    EXPECT_TRUE(Hub().IsMuted());
    EXPECT_FALSE(Hub().RequestAccess());
    EXPECT_TRUE(player.IsSettingsPanelOpen());
    player.capturePermission->Answer(false, false);
    EXPECT_FALSE(Hub().RequestAccess());
    EXPECT_EQ(Hub().Decision(), SwfCaptureDecision::Blocked);
    EXPECT_EQ(Read(), "");  // this movie only
}

// Without a panel nobody can ask the user: access stays off.
TEST_F(CaptureAccessShellTest, WithoutAPanelTheMovieGetsNoAccess) {
    Open("https://games.example.org/cam.swf");
    EXPECT_FALSE(Hub().RequestAccess());
    EXPECT_FALSE(Hub().RequestPending());
    EXPECT_TRUE(Hub().IsMuted());
}

TEST_F(CaptureAccessShellTest, TheLibrarysChangeOfTheRunningSiteReachesTheMovie) {
    player.EnableSettingsPanel();
    Open("https://games.example.org/cam.swf");
    std::vector<bool> told;
    Hub().AddStatusListener([&](bool allowed) { told.push_back(allowed); });
    player.ChangePrivacyDecision("GAMES.example.org", 1);
    EXPECT_EQ(Hub().Decision(), SwfCaptureDecision::Allowed);
    EXPECT_EQ(Read(), "games.example.org=allow\n");
    player.ChangePrivacyDecision("other.example.org", 2);
    EXPECT_EQ(Hub().Decision(), SwfCaptureDecision::Allowed);
    player.ChangePrivacyDecision("games.example.org", std::nullopt);
    EXPECT_EQ(Hub().Decision(), SwfCaptureDecision::Undecided);
    EXPECT_EQ(Read(), "other.example.org=deny\n");
    player.Runtime()->RunHostTick();
    EXPECT_EQ(told, std::vector<bool>{false});

    // Closing the movie takes the shell's hooks away from its hub.
    player.CloseMovie();
    EXPECT_EQ(player.capturePermission, nullptr);
    EXPECT_EQ(player.captureRequestSubscription, 0);
}

}  // namespace
}  // namespace Veltrane::Core

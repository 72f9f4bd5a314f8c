// A game exported as a folder of its own starts the game by itself.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/GameExport.h"
#include "library/GameApp.h"
#include "tests/app/PlayerProcess.h"
#include "tests/support/SwfWriter.h"

namespace {

namespace fs = std::filesystem;
using Veltrane::Library::GameApp;

class GameExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/veltrane-export-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        Veltrane::Testing::SwfWriter writer(10, Veltrane::Testing::SwfRect{0, 320 * 20, 0, 240 * 20});
        writer.ShowFrame().End();
        game.title = "Exported Game";
        game.movieName = "exported.swf";
        game.movie = writer.Build(Veltrane::Testing::SwfCompression::Zlib);
    }
    void TearDown() override {
        if (!root.empty()) fs::remove_all(root);
    }
    std::string root;
    GameApp::Source game;
};

TEST_F(GameExportTest, TheFolderStartsItsGame) {
    const std::string program = Veltrane::PlayerProcess::ProgramPath();
    if (program.empty()) GTEST_SKIP() << "run through ctest";
    const std::string folder = root + "/Exported Game";
    std::string error;
    ASSERT_TRUE(Veltrane::ExportGameFolder(folder, game, program, error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_FALSE(fs::exists(folder + ".partial"));
    const fs::path exported = fs::path(folder) / "bin" / "veltrane";
    ASSERT_TRUE(fs::is_regular_file(exported));
    EXPECT_EQ(access(exported.c_str(), X_OK), 0);
    const auto packed = GameApp::Read(folder + "/Resources/Game.veltrane");
    ASSERT_TRUE(packed.has_value());
    EXPECT_EQ(packed->manifest.title, "Exported Game");
    if (fs::exists(fs::path(program).parent_path() / "libveltrane_jit.so")) {
        EXPECT_TRUE(fs::exists(fs::path(folder) / "bin" / "libveltrane_jit.so"));
    }

    const auto run = Veltrane::PlayerProcess::Start(
        exported.string(), {}, {"HOME=" + root, "XDG_DATA_HOME=" + root + "/data", "VELTRANE_INPUT_SCRIPT=0.5:quit:"});
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_TRUE(Veltrane::PlayerProcess::HasStarted(run.log)) << run.log;
    EXPECT_EQ(run.log.find("error:"), std::string::npos) << run.log;
    EXPECT_TRUE(fs::is_directory(root + "/data/Veltrane/Exported Games/" + packed->manifest.saveId)) << run.log;
}

TEST_F(GameExportTest, NeverOverwritesAndLeavesNothingHalfMade) {
    const std::string folder = root + "/Taken";
    fs::create_directories(folder);
    std::string error;
    EXPECT_FALSE(Veltrane::ExportGameFolder(folder, game, "/bin/true", error));
    EXPECT_EQ(error, "A file or folder of that name is already there.");

    EXPECT_FALSE(Veltrane::ExportGameFolder(root + "/Fresh", game, root + "/no-such-program", error));
    EXPECT_EQ(error, "The game folder could not be made.");
    EXPECT_FALSE(fs::exists(root + "/Fresh"));
    EXPECT_FALSE(fs::exists(root + "/Fresh.partial"));
}

}  // namespace

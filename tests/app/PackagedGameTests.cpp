// A game packaged in an application bundle: its arguments, the movie the host
// serves for it, and the program started from a bundle layout.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "library/GameApp.h"
#include "platform/LinuxHost.h"
#include "app/ProcessStart.h"
#include "tests/app/PlayerProcess.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::PackagedGameTests {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Library::GameApp;

Bytes PackagedMovie() {
    Testing::SwfWriter writer(10, Testing::SwfRect{0, 320 * 20, 0, 240 * 20});
    writer.ShowFrame().End();
    return writer.Build(Testing::SwfCompression::Zlib);
}

Bytes PackagedContainer(const Bytes& movie, const std::string& flashVars = "") {
    GameApp::Source source;
    source.title = "Packaged Game";
    source.movieName = "packaged.swf";
    source.flashVars = flashVars;
    source.movie = movie;
    Bytes file;
    std::string error;
    EXPECT_TRUE(GameApp::WriteTo(source, file, error)) << error;
    return file;
}

void StoreBytes(const std::string& path, const Bytes& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class PackagedGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/veltrane-packaged-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // The program's bundle layout: <bundle>/MacOS/<program>, <bundle>/Resources/Game.veltrane.
        executable = root + "/Game.app/Contents/MacOS/veltrane";
        gameFile = root + "/Game.app/Contents/Resources/Game.veltrane";
    }
    void TearDown() override { fs::remove_all(root); }

    std::string root;
    std::string executable;
    std::string gameFile;
};

TEST_F(PackagedGameTest, ArgumentsSelectTheEmbeddedMovie) {
    GameApp::Manifest manifest;
    manifest.movieName = "packaged.swf";
    manifest.saveId = "123";
    std::vector<std::string> args{"-a"};
    Platform::AppendPackagedGameArguments(args, executable, manifest);
    EXPECT_EQ(args, (std::vector<std::string>{"-a", "-veltrane-embedded-source",
                                              root + "/Game.app/Contents/MacOS/packaged.swf", "-veltrane-save-id",
                                              "123", "-veltrane-direct-game"}));
    manifest.flashVars = "a=1";
    manifest.movieName = "/elsewhere/m.swf";
    args.clear();
    Platform::AppendPackagedGameArguments(args, executable, manifest);
    EXPECT_EQ(args, (std::vector<std::string>{"-veltrane-embedded-source", "/elsewhere/m.swf", "-veltrane-save-id",
                                              "123", "-flashvars", "a=1", "-veltrane-direct-game"}));
}

TEST_F(PackagedGameTest, ReadBesideTheExecutable) {
    EXPECT_FALSE(Platform::ReadPackagedGame("").has_value());
    EXPECT_FALSE(Platform::ReadPackagedGame(executable).has_value());
    const Bytes movie = PackagedMovie();
    StoreBytes(gameFile, PackagedContainer(movie, "v=2"));
    const std::optional<GameApp> game = Platform::ReadPackagedGame(executable);
    ASSERT_TRUE(game.has_value());
    EXPECT_EQ(game->manifest.title, "Packaged Game");
    EXPECT_EQ(game->manifest.flashVars, "v=2");
    EXPECT_EQ(game->width, 320);
    EXPECT_EQ(game->height, 240);

    Bytes damaged = PackagedContainer(movie);
    damaged[damaged.size() - 20] = 2;  // trailer version
    StoreBytes(gameFile, damaged);
    try {
        Platform::ReadPackagedGame(executable);
        ADD_FAILURE() << "a damaged game was read";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The game inside this app is damaged.");
    }
}

TEST_F(PackagedGameTest, HostServesTheMovieAndTheSaveFolder) {
    const Bytes movie = PackagedMovie();
    StoreBytes(gameFile, Bytes(1000, 0x90));
    Bytes withProgram = Bytes(1000, 0x90);
    const Bytes container = PackagedContainer(movie);
    withProgram.insert(withProgram.end(), container.begin(), container.end());
    StoreBytes(gameFile, withProgram);
    const std::optional<GameApp> game = GameApp::Read(gameFile);
    ASSERT_TRUE(game.has_value());

    Platform::LinuxHost host;
    host.resourcesPath = root + "/resources";
    StoreBytes(host.resourcesPath + "/Standalone/Movie", Bytes{'n', 'o'});
    Bytes bytes;
    // Before the game is attached the name is an ordinary resource.
    ASSERT_TRUE(host.ReadResource("Standalone/Movie", bytes));
    EXPECT_EQ(bytes, (Bytes{'n', 'o'}));

    Platform::AttachPackagedGame(host, gameFile, *game, root + "/saves");
    ASSERT_TRUE(host.ReadResource("Standalone/Movie", bytes));
    EXPECT_EQ(bytes, movie);
    EXPECT_EQ(host.GetDocumentsPath(), root + "/saves");
    // Only that exact name comes from the game.
    EXPECT_FALSE(host.ReadResource("Standalone/movie", bytes));
    EXPECT_FALSE(host.ReadResource("Standalone/Movie/", bytes));

    // A container cut short after start-up: the read fails.
    fs::resize_file(gameFile, 1000 + movie.size() / 2);
    EXPECT_FALSE(host.ReadResource("Standalone/Movie", bytes));
}

using PackagedRun = PlayerProcess::Run;

PackagedRun RunPackagedProgram(const std::string& program, const std::vector<std::string>& args,
                               const std::vector<std::string>& settings) {
    return PlayerProcess::Start(program, args, settings, &PlayerProcess::HasStarted, 300);
}

class PackagedProgramTest : public PackagedGameTest {
protected:
    void SetUp() override {
        PackagedGameTest::SetUp();
        const std::string program = PlayerProcess::ProgramPath();
        if (program.empty()) GTEST_SKIP() << "VELTRANE_PROGRAM_PATH is not set (run through ctest)";
        fs::create_directories(fs::path(executable).parent_path());
        // The program finds its game from its own path: give it one inside the layout.
        std::error_code error;
        fs::create_hard_link(program, executable, error);
        if (error) fs::copy_file(program, executable);
    }
};

TEST_F(PackagedProgramTest, PackagedGameStartsInItsOwnMode) {
    const Bytes movie = PackagedMovie();
    StoreBytes(gameFile, PackagedContainer(movie));
    const std::optional<GameApp> game = GameApp::Read(gameFile);
    ASSERT_TRUE(game.has_value());
    // The wallpaper switch gives way to the packaged game.
    const PackagedRun run = RunPackagedProgram(executable, {"-veltrane-desktop-wallpaper"},
                                               {"HOME=" + root, "XDG_DATA_HOME=" + root + "/data"});
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_TRUE(PlayerProcess::HasStarted(run.log)) << run.log;
    EXPECT_EQ(run.log.find("error:"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("wallpaper"), std::string::npos) << run.log;
    EXPECT_TRUE(fs::is_directory(root + "/data/Veltrane/Exported Games/" + game->manifest.saveId));
}

TEST_F(PackagedProgramTest, DamagedGameEndsWithStatusOne) {
    Bytes file = PackagedContainer(PackagedMovie());
    file[file.size() - 24] = 0;  // manifest length 0
    file[file.size() - 23] = 0;
    StoreBytes(gameFile, file);
    const PackagedRun run = RunPackagedProgram(executable, {}, {"HOME=" + root, "XDG_DATA_HOME=" + root + "/data"});
    EXPECT_EQ(run.status, 1) << run.log;
    EXPECT_EQ(run.log.rfind("[Veltrane] error: The game inside this app is damaged.\n", 0), 0u) << run.log;
    EXPECT_FALSE(PlayerProcess::HasStarted(run.log)) << run.log;
    EXPECT_FALSE(fs::exists(root + "/data/Veltrane"));
}

TEST_F(PackagedProgramTest, FileWithoutAGameIsAnOrdinaryLaunch) {
    StoreBytes(gameFile, Bytes(100, 'x'));
    const PackagedRun run = RunPackagedProgram(executable, {}, {"HOME=" + root, "XDG_DATA_HOME=" + root + "/data"});
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_TRUE(PlayerProcess::HasStarted(run.log)) << run.log;
    EXPECT_FALSE(fs::exists(root + "/data/Veltrane/Exported Games"));
}

}  // namespace Veltrane::PackagedGameTests

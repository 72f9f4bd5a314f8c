// Runs the built player: start-up, window, frames, a clean quit, and the
// start-up failures with their messages and exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/app/PlayerProcess.h"

namespace {

namespace fs = std::filesystem;

using ProgramRun = Veltrane::PlayerProcess::Run;
using Veltrane::PlayerProcess::HasStarted;

ProgramRun RunPlayer(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                     bool (*interruptWhen)(const std::string&) = nullptr) {
    const std::string program = Veltrane::PlayerProcess::ProgramPath();
    if (program.empty()) {
        ADD_FAILURE() << "VELTRANE_PROGRAM_PATH is not set (run the tests through ctest)";
        return ProgramRun();
    }
    return Veltrane::PlayerProcess::Start(program, args, environment, interruptWhen);
}

class ProgramRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/veltrane-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override { fs::remove_all(root); }
    std::string root;
};

TEST_F(ProgramRunTest, StartsOpensItsWindowRunsAndQuitsCleanly) {
    const ProgramRun run = RunPlayer({}, {"HOME=" + root}, &HasStarted);
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_NE(run.log.find("[Veltrane] OpenGL "), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("[Veltrane] Veltrane Player 1.8.0 starting\n"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("error:"), std::string::npos) << run.log;
}

TEST_F(ProgramRunTest, SdlThatCannotStartEndsWithStatusOne) {
    const ProgramRun run = RunPlayer({}, {"HOME=" + root, "SDL_VIDEO_DRIVER=no-such-driver"});
    EXPECT_EQ(run.status, 1) << run.log;
    EXPECT_EQ(run.log.rfind("[Veltrane] error: SDL could not start: ", 0), 0u) << run.log;
}

TEST_F(ProgramRunTest, NoOpenGlEndsWithItsMessage) {
    // SDL's dummy video driver has no OpenGL.
    const ProgramRun run = RunPlayer({}, {"HOME=" + root, "SDL_VIDEO_DRIVER=dummy"});
    EXPECT_EQ(run.status, 1) << run.log;
    EXPECT_NE(run.log.find("[Veltrane] error: The window could not be created: "), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("[Veltrane] error: Veltrane needs OpenGL 3.3 graphics support.\n"), std::string::npos)
        << run.log;
}

TEST_F(ProgramRunTest, WallpaperWithoutAStoredMovieEndsQuietly) {
    const ProgramRun run = RunPlayer({"-veltrane-desktop-wallpaper"}, {"HOME=" + root, "XDG_DATA_HOME=" + root});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.log, "");
}

TEST_F(ProgramRunTest, WallpaperEndsWithStatusZeroWhenTheDesktopCannotTakeIt) {
    fs::create_directories(root + "/Veltrane/Wallpaper");
    std::ofstream(root + "/Veltrane/Wallpaper/wallpaper.swf") << "FWS";
    const ProgramRun run = RunPlayer({"-veltrane-desktop-wallpaper"}, {"HOME=" + root, "XDG_DATA_HOME=" + root});
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_NE(run.log.find("[Veltrane] warning: [Veltrane wallpaper] This desktop cannot take the wallpaper.\n"),
              std::string::npos)
        << run.log;
    EXPECT_EQ(run.log.find("error:"), std::string::npos) << run.log;
}

TEST_F(ProgramRunTest, SecondWallpaperProcessLeavesAtOnce) {
    fs::create_directories(root + "/Veltrane/Wallpaper");
    std::ofstream(root + "/Veltrane/Wallpaper/wallpaper.swf") << "FWS";
    const int lock = open((root + "/Veltrane/Wallpaper/wallpaper.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    const ProgramRun run = RunPlayer({"-veltrane-desktop-wallpaper"}, {"HOME=" + root, "XDG_DATA_HOME=" + root});
    close(lock);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.log, "");
}

}  // namespace

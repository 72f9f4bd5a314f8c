// The built program driven headless: an input script that quits, interrupt
// and terminate requests, crash capture and read-back, and the diagnostic logs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/app/PlayerProcess.h"
#include "tests/support/SwfWriter.h"

namespace {

namespace fs = std::filesystem;
using PlayerRun = Veltrane::PlayerProcess::Run;

class AppShellRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (Veltrane::PlayerProcess::ProgramPath().empty()) GTEST_SKIP() << "run through ctest";
        char pattern[] = "/tmp/veltrane-shell-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override {
        if (!root.empty()) fs::remove_all(root);
    }
    std::vector<std::string> Settings(std::vector<std::string> more) const {
        more.push_back("HOME=" + root);
        more.push_back("XDG_DATA_HOME=" + root + "/data");
        more.push_back("VELTRANE_CRASH_REPORT_URL=");
        return more;
    }
    PlayerRun Player(const std::vector<std::string>& args, const std::vector<std::string>& settings,
                     bool (*interruptWhen)(const std::string&) = nullptr, int grace = 500, int signal = SIGINT) {
        return Veltrane::PlayerProcess::Start(Veltrane::PlayerProcess::ProgramPath(), args, Settings(settings),
                                              interruptWhen, grace, signal);
    }
    std::string CrashFile() const { return root + "/data/Veltrane/Crashes/crash.txt"; }
    std::string root;
};

TEST_F(AppShellRunTest, AnInputScriptDrivesTheProgramToItsEnd) {
    const PlayerRun run = Player(
        {}, {"VELTRANE_INPUT_SCRIPT=0.1:tap:Space;0.2:click:10:20;0.3:sweep:0:0:100:0:0.01;0.5:drop:/nowhere.swf;"
             "1:quit:x"});
    EXPECT_EQ(run.status, 0) << run.log;
    // tap 2, click 3, sweep 3, drop 1, quit 1.
    EXPECT_NE(run.log.find("[Veltrane] VELTRANE_INPUT_SCRIPT: 10 events\n"), std::string::npos) << run.log;
}

TEST_F(AppShellRunTest, AScriptFromAFile) {
    std::ofstream(root + "/script.txt") << "0.2 : down : KeyA\r\n0.3:up:KeyA\n0.5:quit:\n";
    const PlayerRun run = Player({}, {"VELTRANE_INPUT_SCRIPT=@" + root + "/script.txt"});
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_NE(run.log.find("VELTRANE_INPUT_SCRIPT: 3 events\n"), std::string::npos) << run.log;
}

TEST_F(AppShellRunTest, InterruptAndTerminateEndThroughTheNormalShutdown) {
    for (const int signal : {SIGINT, SIGTERM}) {
        for (const int grace : {0, 300}) {
            SCOPED_TRACE(std::to_string(signal) + " after " + std::to_string(grace) + " ms");
            const PlayerRun run = Player({}, {}, &Veltrane::PlayerProcess::HasStarted, grace, signal);
            EXPECT_EQ(run.status, 0) << run.log;
        }
    }
}

TEST_F(AppShellRunTest, ACrashTestLeavesAReportTheNextStartNames) {
    const PlayerRun crashed = Player({"-veltrane-crash-test=abort"}, {});
    EXPECT_EQ(crashed.status, 128 + SIGABRT) << crashed.log;
    struct stat info {};
    ASSERT_EQ(stat(CrashFile().c_str(), &info), 0) << crashed.log;
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::ifstream file(CrashFile());
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Reason: Aborted (SIGABRT)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Game: (none, the library)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nStack:\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nLast log lines:\n"), std::string::npos) << text;
    EXPECT_NE(text.find("W Crash test (abort): crashing now\n"), std::string::npos) << text;
    // The home folder never appears in the report.
    EXPECT_EQ(text.find(root), std::string::npos) << text;

    const PlayerRun next = Player({}, {"VELTRANE_INPUT_SCRIPT=0.3:quit:"});
    EXPECT_EQ(next.status, 0) << next.log;
    EXPECT_NE(next.log.find("[Veltrane] warning: A crash report of an earlier run is waiting: Aborted (SIGABRT)\n"),
              std::string::npos)
        << next.log;
}

TEST_F(AppShellRunTest, PerformanceAndMemoryLines) {
    const PlayerRun run =
        Player({}, {"VELTRANE_INPUT_SCRIPT=1.5:quit:", "VELTRANE_PERF_LOG=0.5", "VELTRANE_MEM_LOG=10"});
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_NE(run.log.find("[Veltrane] VELTRANE_MEM 0s: heap "), std::string::npos) << run.log;
    const size_t perf = run.log.find("[Veltrane] VELTRANE_PERF ");
    ASSERT_NE(perf, std::string::npos) << run.log;
    EXPECT_NE(run.log.find(" host fps; per movie frame update ", perf), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("per host frame GL wait ", perf), std::string::npos) << run.log;
    EXPECT_NE(run.log.find(", GC+end ", perf), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("[Veltrane] VELTRANE_PERF update phases per movie frame (ms): pre-frame 0.00"),
              std::string::npos)
        << run.log;
    EXPECT_NE(run.log.find("[Veltrane] VELTRANE_PERF memory: heap "), std::string::npos) << run.log;
}

// The launch benchmark's two times: the window and GL context, then the first
// frame with the movie's picture, logged once after its swap.
TEST_F(AppShellRunTest, LoadTimingNamesTheWindowAndTheFirstPresentedFrame) {
    Veltrane::Testing::SwfWriter writer(8, Veltrane::Testing::SwfRect{0, 2000, 0, 2000}, 24.0);
    writer.DefinePolygon(1, 6, Veltrane::Testing::SwfRgba{0, 128, 255, 255});
    Veltrane::Testing::SwfPlaceObject place;
    place.depth = 1;
    place.characterId = 1;
    writer.PlaceObject2(place);
    writer.ShowFrame();
    const Veltrane::Testing::Bytes bytes = writer.Build();
    const std::string movie = root + "/movie.swf";
    std::ofstream(movie, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const PlayerRun run = Player({movie}, {"VELTRANE_LOAD_TIMING=1", "VELTRANE_INPUT_SCRIPT=0.5:quit:"});
    EXPECT_EQ(run.status, 0) << run.log;
    const size_t window = run.log.find("[Veltrane load] window and GL context ");
    const size_t picture = run.log.find("[Veltrane load] shell first picture ");
    const size_t presented = run.log.find("[Veltrane load] first frame presented ");
    ASSERT_NE(window, std::string::npos) << run.log;
    ASSERT_NE(picture, std::string::npos) << run.log;
    ASSERT_NE(presented, std::string::npos) << run.log;
    EXPECT_LT(window, picture);
    EXPECT_LT(picture, presented);
    EXPECT_EQ(run.log.find("[Veltrane load] first frame presented", presented + 1), std::string::npos) << run.log;
    // Without the switch neither line is written.
    const PlayerRun quiet = Player({movie}, {"VELTRANE_INPUT_SCRIPT=0.2:quit:"});
    EXPECT_EQ(quiet.status, 0) << quiet.log;
    EXPECT_EQ(quiet.log.find("[Veltrane load]"), std::string::npos) << quiet.log;
}

}  // namespace

// The benchmark and soak runs of the launch options, on a clock the test moves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "base/AppServices.h"
#include "base/Log.h"
#include "core/shell/SWFPlayer.h"
#include "tests/core/shell/ShellTestSupport.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::Core {
namespace {

std::mutex runLogLock;
std::vector<std::string> runLog;

void CaptureRunLog(LogLevel, const std::string& text) {
    std::lock_guard<std::mutex> guard(runLogLock);
    runLog.push_back(text);
}

class LaunchRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        runLog.clear();
        Log::SetSink(CaptureRunLog);
        AppServices::quitHook = [this] { ++quits; };
        folder = std::filesystem::temp_directory_path() / "veltrane-launch-runs";
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        Log::SetSink(nullptr);
        AppServices::quitHook = nullptr;
        std::filesystem::remove_all(folder);
    }
    std::string Movie(const std::string& name) {
        Testing::SwfWriter writer(10, {0, 2000, 0, 2000}, 24.0);
        for (int i = 0; i < 5; ++i) writer.ShowFrame();
        const Testing::Bytes bytes = writer.Build();
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::vector<std::string> Lines(const std::string& prefix) const {
        std::vector<std::string> lines;
        std::lock_guard<std::mutex> guard(runLogLock);
        for (const std::string& line : runLog) {
            if (line.rfind(prefix, 0) == 0) lines.push_back(line);
        }
        return lines;
    }
    int quits = 0;
    std::filesystem::path folder;
};

TEST(LaunchRuns, WarmUpLateLimitAndPercentile) {
    EXPECT_DOUBLE_EQ(SWFPlayer::BenchWarmUpSeconds(6.0f), 2.0);
    EXPECT_DOUBLE_EQ(SWFPlayer::BenchWarmUpSeconds(30.0f), 5.0);
    EXPECT_DOUBLE_EQ(SWFPlayer::SteadyStats({}, 60.0f).lateLimitMs, 25.0);
    EXPECT_DOUBLE_EQ(SWFPlayer::SteadyStats({}, 24.0f).lateLimitMs, 62.5);
    EXPECT_DOUBLE_EQ(SWFPlayer::SteadyStats({}, 0.5f).lateLimitMs, 1500.0);
    const auto one = SWFPlayer::SteadyStats({12.0}, 24.0f);
    EXPECT_EQ(one.p99, 12.0);
    EXPECT_EQ(one.worst, 12.0);
    // 100 samples 1..100: the 99th percentile is 99, not the worst.
    std::vector<double> hundred;
    for (int i = 100; i >= 1; --i) hundred.push_back(i);
    const auto stats = SWFPlayer::SteadyStats(hundred, 60.0f);
    EXPECT_EQ(stats.p99, 99.0);
    EXPECT_EQ(stats.worst, 100.0);
    EXPECT_EQ(stats.late, 75);    // above 25 ms
    EXPECT_EQ(stats.over33, 67);  // above 33.4 ms
}

TEST_F(LaunchRunTest, TheBenchmarkReportsItsLinesAndQuits) {
    const std::string movie = Movie("bench.swf");
    SWFPlayer player({"veltrane", "-swf", movie, "-veltrane-bench", "6"}, ShellTesting::FakeEnvironment({}));
    std::int64_t now = 0;
    player.benchClock = [&] { return now; };
    player.Initialize();
    ASSERT_TRUE(player.OpenStartMovie());
    EXPECT_EQ(Lines("VELTRANE_BENCH loadFileMs=").size(), 1u);
    // 60 ticks a second for 6 seconds.
    for (int tick = 0; tick < 400 && quits == 0; ++tick) {
        now += 16666667;
        player.Update(1.0 / 60.0);
        player.RunQueuedCallbacks();
    }
    EXPECT_EQ(quits, 1);
    const auto steady = Lines("VELTRANE_BENCH steady fps=");
    ASSERT_EQ(steady.size(), 1u);
    EXPECT_NE(steady[0].find("/24 dropped=0 frames p99=16.7 worst=16.7 late=0 over33=0"), std::string::npos)
        << steady[0];
    EXPECT_EQ(Lines("VELTRANE_BENCH frames=").size(), 1u);
    EXPECT_EQ(Lines("VELTRANE_BENCH keys ms=").size(), 1u);
    EXPECT_EQ(Lines("VELTRANE_BENCH bitmaps readbacks=").size(), 1u);
}

TEST_F(LaunchRunTest, TheSoakPlaysEachMovieThenUnloadsTwice) {
    const std::string a = Movie("A.swf");
    const std::string b = Movie("B.swf");
    SWFPlayer player({"veltrane", "-swf", a, "-veltrane-soak", "3", "-veltrane-soak-swf", b, "-veltrane-soak-swf", ""},
                     ShellTesting::FakeEnvironment({}));
    std::int64_t now = 0;
    player.benchClock = [&] { return now; };
    player.Initialize();
    ASSERT_TRUE(player.OpenStartMovie());
    for (int tick = 0; tick < 1000 && quits == 0; ++tick) {
        now += 100000000;  // 0.1 s
        player.Update(0.1);
        player.RunQueuedCallbacks();
    }
    EXPECT_EQ(quits, 1);
    std::vector<std::string> names;
    for (const std::string& line : Lines("VELTRANE_SOAK round ")) names.push_back(line.substr(0, line.find(':')));
    EXPECT_EQ(names, (std::vector<std::string>{"VELTRANE_SOAK round 1 A", "VELTRANE_SOAK round 1 B",
                                               "VELTRANE_SOAK round 1 (unloaded)", "VELTRANE_SOAK round 2 A",
                                               "VELTRANE_SOAK round 2 B", "VELTRANE_SOAK round 2 (unloaded)"}));
    EXPECT_EQ(Lines("VELTRANE_SOAK census ").size(), 2u);
    // The empty soak path was refused as a launch problem, not a crash.
    EXPECT_EQ(player.LaunchProblems(), std::vector<std::string>{"The value of -veltrane-soak-swf is empty."});
}

}  // namespace
}  // namespace Veltrane::Core

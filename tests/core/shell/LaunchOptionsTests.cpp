#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "core/shell/LaunchOptions.h"
#include "tests/core/shell/ShellTestSupport.h"

namespace Veltrane::Core {
namespace {

using ShellTesting::FakeEnvironment;

std::string Absolute(const std::string& path) { return std::filesystem::absolute(path).lexically_normal().string(); }

struct OptionCase {
    std::vector<std::string> arguments;
    std::function<void(const LaunchOptions&)> check;
    std::size_t problems = 0;
};

TEST(LaunchOptions, CommandLinesGiveTheirSettings) {
    const std::vector<OptionCase> cases = {
        {{"veltrane"}, [](const LaunchOptions& o) { EXPECT_TRUE(o.commandLineMoviePath.empty()); }},
        {{"veltrane", "-swf", "a/../movie.swf"},
         [](const LaunchOptions& o) { EXPECT_EQ(o.commandLineMoviePath, Absolute("movie.swf")); }},
        {{"veltrane", "-SWF", "  m.swf "},
         [](const LaunchOptions& o) { EXPECT_EQ(o.commandLineMoviePath, Absolute("m.swf")); }},
        // A lone path is the application's to resolve; the shell reads "-swf" only.
        {{"veltrane", "movie.swf"}, [](const LaunchOptions& o) { EXPECT_TRUE(o.commandLineMoviePath.empty()); }},
        {{"veltrane", "-veltrane-open-game", "g", "-veltrane-host-input", "x", "-veltrane-crash-test"},
         [](const LaunchOptions& o) { EXPECT_TRUE(o.commandLineMoviePath.empty()); }},
        {{"veltrane", "-veltrane-direct-game", "--proxy", "h:1"},
         [](const LaunchOptions& o) { EXPECT_TRUE(o.commandLineMoviePath.empty()); }},
        {{"veltrane", "-flashvars", " a=1&b=2 "}, [](const LaunchOptions& o) { EXPECT_EQ(o.flashVars, " a=1&b=2 "); }},
        {{"veltrane", "-Veltrane-Bench", " 6 "},
         [](const LaunchOptions& o) { EXPECT_FLOAT_EQ(o.benchmarkSeconds, 6); }},
        {{"veltrane", "-veltrane-bench", "2.5e1"},
         [](const LaunchOptions& o) { EXPECT_FLOAT_EQ(o.benchmarkSeconds, 25); }},
        {{"veltrane", "-veltrane-bench", "abc"}, [](const LaunchOptions& o) { EXPECT_EQ(o.benchmarkSeconds, 0); }, 1},
        {{"veltrane", "-veltrane-bench-record", "out.mp4"},
         [](const LaunchOptions& o) { EXPECT_EQ(o.benchmarkRecordPath, "out.mp4"); }},
        {{"veltrane", "-veltrane-soak", "3"}, [](const LaunchOptions& o) { EXPECT_FLOAT_EQ(o.soakSeconds, 3); }},
        {{"veltrane", "-veltrane-soak", "1,5"}, [](const LaunchOptions& o) { EXPECT_EQ(o.soakSeconds, 0); }, 1},
        {{"veltrane", "-veltrane-soak-swf", "A.swf", "-veltrane-soak-swf", "B.swf"},
         [](const LaunchOptions& o) {
             EXPECT_EQ(o.soakMovies, (std::vector<std::string>{"A.swf", "B.swf"}));
         }},
        {{"veltrane", "-veltrane-soak-swf", " "}, [](const LaunchOptions& o) { EXPECT_TRUE(o.soakMovies.empty()); }, 1},
        {{"veltrane", "-veltrane-movie-url", "https://example.test/m.swf"},
         [](const LaunchOptions& o) { EXPECT_EQ(o.movieUrl, "https://example.test/m.swf"); }},
        {{"veltrane", "-veltrane-native-smoke"}, [](const LaunchOptions& o) { EXPECT_TRUE(o.nativeSmoke); }},
        {{"veltrane", "-veltrane-screensaver"}, [](const LaunchOptions& o) { EXPECT_TRUE(o.screensaverMode); }},
        {{"veltrane", "-veltrane-screensaver-settings"},
         [](const LaunchOptions& o) {
             EXPECT_TRUE(o.screensaverSettingsMode);
             EXPECT_FALSE(o.screensaverMode);
         }},
        {{"veltrane", "-veltrane-wallpaper", "-veltrane-dream"},
         [](const LaunchOptions& o) {
             EXPECT_TRUE(o.wallpaperMode);
             EXPECT_FALSE(o.wallpaperFill);
         }},
        {{"veltrane", "-veltrane-wallpaper"}, [](const LaunchOptions& o) { EXPECT_TRUE(o.wallpaperFill); }},
        // The value after an option is taken verbatim even when it looks like one.
        {{"veltrane", "-flashvars", "-swf"}, [](const LaunchOptions& o) { EXPECT_EQ(o.flashVars, "-swf"); }},
        // Problems: an unknown option of ours, an option without its value, an empty movie path.
        {{"veltrane", "-veltrane-benchh", "3"}, [](const LaunchOptions& o) { EXPECT_EQ(o.benchmarkSeconds, 0); }, 1},
        {{"veltrane", "-swf"}, [](const LaunchOptions& o) { EXPECT_TRUE(o.commandLineMoviePath.empty()); }, 1},
        {{"veltrane", "-swf", "   "}, [](const LaunchOptions& o) { EXPECT_TRUE(o.commandLineMoviePath.empty()); }, 1},
    };
    for (const OptionCase& c : cases) {
        std::string line;
        for (const std::string& a : c.arguments) line += a + " ";
        SCOPED_TRACE(line);
        std::vector<std::string> problems;
        LaunchOptions options = ReadLaunchOptions(c.arguments, FakeEnvironment({}), problems);
        c.check(options);
        EXPECT_EQ(problems.size(), c.problems);
    }
}

TEST(LaunchOptions, RecordPathFallsBackToTheEnvironment) {
    std::vector<std::string> problems;
    auto environment = FakeEnvironment({{"VELTRANE_BENCH_RECORD", "env.mp4"}});
    EXPECT_EQ(ReadLaunchOptions({"veltrane"}, environment, problems).benchmarkRecordPath, "env.mp4");
    EXPECT_EQ(
        ReadLaunchOptions({"veltrane", "-veltrane-bench-record", "arg.mp4"}, environment, problems).benchmarkRecordPath,
        "arg.mp4");
}

TEST(LaunchOptions, ValuesFollowTheFirstMatchAndNeedAFollower) {
    EXPECT_EQ(FindLaunchOptionValue({"p", "-swf", "a", "-swf", "b"}, "-swf"), "a");
    EXPECT_EQ(FindLaunchOptionValue({"p", "-swf"}, "-swf"), std::nullopt);
    EXPECT_TRUE(LaunchOptionEquals("-FlashVars", "-flashvars"));
    EXPECT_FALSE(LaunchOptionEquals("-flashvar", "-flashvars"));
}

TEST(LaunchOptions, SecondsParserTable) {
    struct Case {
        std::optional<std::string> text;
        bool ok;
        float seconds;
    };
    const Case cases[] = {
        {std::nullopt, false, 0},
        {"", false, 0},
        {"  12  ", true, 12},
        {"1.5", true, 1.5f},
        {"-2", true, -2},
        {"1e2", true, 100},
        {"1x", false, 0},
        {"1.2.3", false, 0},
        {"+Infinity", true, INFINITY},
        {"-Infinity", true, -INFINITY},
        {"infinity", false, 0},
        {"\u3000"
         "7",
         true, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or("<absent>"));
        float seconds = -1;
        EXPECT_EQ(TryParseLaunchSeconds(c.text, seconds), c.ok);
        EXPECT_EQ(seconds, c.seconds);
    }
    float seconds = 0;
    EXPECT_TRUE(TryParseLaunchSeconds(std::string("NaN"), seconds));
    EXPECT_TRUE(std::isnan(seconds));
}

TEST(LaunchOptions, MovieNameDropsFolderAndExtension) {
    EXPECT_EQ(MovieNameFromPath("/games/night.sky.swf"), "night.sky");
    EXPECT_EQ(MovieNameFromPath("Game"), "Game");
}

}  // namespace
}  // namespace Veltrane::Core

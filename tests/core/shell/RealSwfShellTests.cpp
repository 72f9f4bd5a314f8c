// Real movies (the folder named by VELTRANE_REAL_SWF_DIR; scripts/check-real-swfs.sh
// fills one) open through the shell and play 60 frames headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "core/SwfRuntime.h"
#include "core/shell/SWFPlayer.h"
#include "display/MovieClip.h"
#include "tests/core/shell/ShellTestSupport.h"

namespace Veltrane::Core {
namespace {

TEST(RealSwfShell, EveryMovieOpensAndPlaysSixtyFrames) {
    const char* folder = std::getenv("VELTRANE_REAL_SWF_DIR");
    if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "VELTRANE_REAL_SWF_DIR is not set";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".swf") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty()) << "no .swf below " << folder;
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        // A conformance-style run: one single-stepped frame per tick.
        SWFPlayer player({"veltrane"}, ShellTesting::FakeEnvironment({{"VELTRANE_CONFORM", "60"}}));
        player.Initialize();
        ASSERT_TRUE(player.OpenFile(path.string())) << player.LastOpenError();
        int ticks = 0;
        while (!player.QuitRequested() && ticks < 200) {
            player.Update(0.0);
            ++ticks;
        }
        EXPECT_TRUE(player.QuitRequested());
        EXPECT_GE(player.conformFrames, 60);
    }
}

}  // namespace
}  // namespace Veltrane::Core
